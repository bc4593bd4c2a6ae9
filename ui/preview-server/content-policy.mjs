// The production policy of the pages, as the desktop shell sends it (less the nonce and the
// script hash the shell adds itself).
export const DEFAULT_SERVICE_HOST = "companion.corvantis.gg";

export function serviceHost(env = process.env) {
  return env.CORVANTIS_SERVICE_HOST || DEFAULT_SERVICE_HOST;
}

// With a nonce the policy is completed the way the shell completes it when it serves a page;
// a nonce also switches 'unsafe-inline' off for styles, which the pages must survive.
export function productionPolicy(host, nonce) {
  const extra = nonce ? ` 'nonce-${nonce}'` : "";
  return [
    "default-src 'self'",
    `script-src 'self'${extra}`,
    `style-src 'self' 'unsafe-inline'${extra}`,
    `img-src 'self' https://${host} asset: http://asset.localhost`,
    "font-src 'self'",
    "connect-src 'self' ipc: http://ipc.localhost",
    "object-src 'none'",
    "base-uri 'none'",
    "frame-src 'none'",
    "form-action 'none'",
  ].join("; ");
}
