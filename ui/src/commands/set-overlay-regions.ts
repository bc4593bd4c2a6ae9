import { invoke } from "../shell/bridge";
import { z } from "../state/zod";

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface OverlayRegions {
  panel: Rect;
  lock: Rect;
}

const answerSchema = z.null();

// Tells the core where the card and its lock button are drawn, so the rest of the overlay
// window lets the mouse through.
export async function setOverlayRegions(regions: OverlayRegions): Promise<void> {
  answerSchema.parse(await invoke("set_overlay_regions", { regions }));
}
