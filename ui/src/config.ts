// Fixed when the pages are built; the host is the same build setting the shell's policy uses.
export const APP_VERSION = "0.1.4";
export const SERVICE_HOST: string = __CORVANTIS_SERVICE_HOST__;
