import { PagePlaceholder } from "./PagePlaceholder";

export function OverlayWindow({ error }: { error: string | undefined }) {
  return (
    <div className="overlay-window">
      <PagePlaceholder name="Overlay card" />
      {error && (
        <p className="overlay-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
