import { listenWhile, type Unlisten } from "../shell/bridge";
import { z } from "../state/zod";

export const OVERLAY_HOVER_EVENT = "overlay-hover";

const payloadSchema = z.boolean();

// True while the pointer is over the card, as the core's hit test sees it; other payloads are dropped.
export function listenOverlayHover(
  handler: (hovered: boolean) => void,
  isActive: () => boolean,
): Promise<Unlisten | undefined> {
  return listenWhile(
    OVERLAY_HOVER_EVENT,
    (payload) => {
      const hovered = payloadSchema.safeParse(payload);
      if (hovered.success) handler(hovered.data);
    },
    isActive,
  );
}
