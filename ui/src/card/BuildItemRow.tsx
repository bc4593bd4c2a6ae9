import { RemoteImage } from "../images/RemoteImage";
import type { ReferenceItem } from "../reference/pack-schema";
import { formatCount } from "./format";

// One step of a build in the full (page) form: "0" and the step number, icon, name and price.
export function BuildItemRow({ item, step }: { item: ReferenceItem; step: number }) {
  return (
    <li className="build-item">
      <span className="build-step">{`0${step}`}</span>
      {item.icon && <RemoteImage className="build-item-icon" src={item.icon} alt="" width={40} height={40} />}
      <span className="build-item-name">{item.name}</span>
      <span className="build-item-gold">{`${formatCount(item.gold)} gold`}</span>
    </li>
  );
}
