import { RemoteImage } from "../images/RemoteImage";
import type { ReferenceItem } from "../reference/pack-schema";

// One numbered item tile of the card: the icon, or the name's first character when it has none
// (or it cannot be loaded).
export function ItemTile({ item, number }: { item: ReferenceItem; number: number }) {
  const letter = (
    <span className="item-tile-letter" data-tooltip={item.name}>
      {Array.from(item.name)[0] ?? ""}
    </span>
  );
  return (
    <span className="item-tile">
      {item.icon ? (
        <RemoteImage src={item.icon} alt={item.name} data-tooltip={item.name} width={38} height={38} fallback={letter} />
      ) : (
        letter
      )}
      <span className="item-tile-number">{number}</span>
    </span>
  );
}
