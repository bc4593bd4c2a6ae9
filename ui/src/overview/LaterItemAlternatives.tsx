import { formatCount } from "../card/format";
import { RemoteImage } from "../images/RemoteImage";
import type { ReferenceBuild } from "../reference/pack-schema";

// Closed at first; the open state lives in the element itself.
export function LaterItemAlternatives({ build }: { build: ReferenceBuild }) {
  const slots = build.laterItems ?? [];
  if (!slots.some((slot) => slot.options.length > 0)) return null;
  return (
    <details className="later-items">
      <summary>Later item alternatives</summary>
      <p className="later-items-note">Options across this champion and role. Choose for your matchup.</p>
      {slots.map((slot) => (
        <div key={slot.slot} className="later-slot">
          <span className="later-slot-label">{`Item ${slot.slot}`}</span>
          <span className="later-slot-options">
            {slot.options.map(({ item, games }) => {
              const name = (
                <span key={item.id} className="later-option-name">
                  {item.name}
                </span>
              );
              return item.icon ? (
                <RemoteImage
                  key={item.id}
                  src={item.icon}
                  alt={item.name}
                  width={30}
                  height={30}
                  data-tooltip={`${item.name} · ${formatCount(games)} games`}
                  fallback={name}
                />
              ) : (
                name
              );
            })}
          </span>
        </div>
      ))}
    </details>
  );
}
