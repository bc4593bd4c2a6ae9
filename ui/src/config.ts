// Fixed when the pages are built: the program's version (CMake's project version) and the
// same host setting the shell's policy uses.
export const APP_VERSION: string = __CORVANTIS_VERSION__;
export const SERVICE_HOST: string = __CORVANTIS_SERVICE_HOST__;
