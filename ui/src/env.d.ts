declare const __CORVANTIS_SERVICE_HOST__: string;
