declare const __CORVANTIS_SERVICE_HOST__: string;
declare const __CORVANTIS_VERSION__: string;
