import { Lock, LockOpen } from "lucide-react";
import type { ReactNode } from "react";
import { toggleEdit } from "../commands/toggle-edit";
import { RemoteImage } from "../images/RemoteImage";
import { ReferenceSkeleton } from "../overview/ReferenceBody";
import type { ReferencePack } from "../reference/pack-schema";
import { resolveReference } from "../reference/resolve-reference";
import type { CompanionState } from "../state/snapshot-schema";
import { CardBuild } from "./CardBuild";
import { buildBadge, buildHeading, footerPatch, footerStatus, PANELS_HIDDEN_MESSAGE } from "./card-logic";
import { CardStats } from "./CardStats";
import { statsSource } from "./sample-live-stats";
import { useOverlayBehaviour } from "./use-overlay-behaviour";

interface Props {
  state: CompanionState;
  pack: ReferencePack;
  embedded: boolean;
  loading: boolean;
  // The reference hook's error flag: the wanted champion's last load failed and none runs.
  failed?: boolean;
  onError?: (reason: unknown) => void;
}

const ignore = () => undefined;

export function OverlayCard({ state, pack, embedded, loading, failed = false, onError = ignore }: Props) {
  const prefs = state.preferences;
  const behaviour = useOverlayBehaviour({ active: !embedded, editing: state.editing, scale: prefs.scale, onError });
  const shown = resolveReference(pack, state);
  const stats = statsSource(state);
  const badge = buildBadge(shown);
  const classes = ["overlay-card", embedded ? "is-embedded" : "is-window"];
  if (state.editing) classes.push("is-editing");
  if (behaviour.hovered) classes.push("is-hovered");
  const style = {
    backgroundColor: `rgba(14, 18, 17, ${prefs.opacity})`,
    ...(embedded ? { zoom: prefs.scale } : { transform: `scale(${prefs.scale})`, transformOrigin: "top left" }),
  };

  let body: ReactNode;
  if (loading) body = <ReferenceSkeleton bars={2} resting={failed} />;
  else
    body = (
      <CardBuild shown={shown} pack={pack} state={state} interactive={state.editing && !embedded} onError={onError} />
    );

  return (
    <section aria-label="Game overlay" className={classes.join(" ")} style={style} ref={behaviour.cardRef}>
      <header
        className={`overlay-header${prefs.showLogo ? "" : " without-branding"}`}
        onPointerDown={behaviour.onHeaderPointerDown}
      >
        {prefs.showLogo && (
          <span className="overlay-wordmark">
            <img src="/brand.svg" alt="" width={20} height={20} />
            <span className="overlay-word">
              <span>Corvan</span>
              <span className="overlay-word-tail">tis</span>
            </span>
          </span>
        )}
        {!embedded && (
          <button
            type="button"
            ref={behaviour.lockRef}
            className="overlay-lock"
            aria-label={state.editing ? "Lock overlay" : "Unlock overlay"}
            data-tooltip={state.editing ? "Lock overlay" : "Unlock and drag"}
            onClick={() => void toggleEdit().catch(onError)}
          >
            {state.editing ? <LockOpen size={13} aria-hidden /> : <Lock size={13} aria-hidden />}
          </button>
        )}
      </header>
      {prefs.showStats && <CardStats stats={stats} />}
      {prefs.showBuild && (
        <div className="overlay-build">
          <div className="overlay-build-heading">
            <span className="overlay-champion">
              {shown.champion?.icon && <RemoteImage src={shown.champion.icon} alt="" width={22} height={22} />}
              <span>{buildHeading(shown)}</span>
            </span>
            {badge && <span className="overlay-badge">{badge}</span>}
          </div>
          {body}
        </div>
      )}
      {!prefs.showBuild && !prefs.showStats && <p className="overlay-hidden-note">{PANELS_HIDDEN_MESSAGE}</p>}
      <footer className="overlay-footer">
        <span className={`status-pill${stats ? " active" : ""}`}>
          <span className="status-dot" aria-hidden />
          {footerStatus(state)}
        </span>
        <span className="overlay-patch">{footerPatch(pack.patch)}</span>
      </footer>
    </section>
  );
}
