import { useState, type ImgHTMLAttributes, type ReactNode } from "react";

interface Props extends Omit<ImgHTMLAttributes<HTMLImageElement>, "src" | "onError"> {
  src: string;
  // Drawn in place of a picture that could not be loaded; nothing by default.
  fallback?: ReactNode;
}

// A picture from the maker's service. Offline the engine would draw its broken-image mark in
// every slot of a cached pack; a picture that fails is left out (or replaced) instead, and a new
// address is tried afresh.
export function RemoteImage({ src, fallback = null, ...rest }: Props) {
  const [failed, setFailed] = useState<string | undefined>(undefined);
  if (failed === src) return <>{fallback}</>;
  return <img {...rest} src={src} onError={() => setFailed(src)} />;
}
