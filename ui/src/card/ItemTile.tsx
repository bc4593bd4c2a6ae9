import type { ReferenceItem } from "../reference/pack-schema";

// One numbered item tile of the card: the icon, or the name's first character when it has none.
export function ItemTile({ item, number }: { item: ReferenceItem; number: number }) {
  return (
    <span className="item-tile">
      {item.icon ? (
        <img src={item.icon} alt={item.name} data-tooltip={item.name} width={38} height={38} />
      ) : (
        <span className="item-tile-letter" data-tooltip={item.name}>
          {Array.from(item.name)[0] ?? ""}
        </span>
      )}
      <span className="item-tile-number">{number}</span>
    </span>
  );
}
