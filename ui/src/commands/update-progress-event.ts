import { listenWhile, type Unlisten } from "../shell/bridge";
import { z } from "../state/zod";

export const UPDATE_PROGRESS_EVENT = "update-progress";
const progressSchema = z.number().refine(Number.isFinite);

// Each payload clamped to 0..100; anything that is not a number never reaches the handler.
export function listenUpdateProgress(
  handler: (percent: number) => void,
  isActive: () => boolean,
): Promise<Unlisten | undefined> {
  return listenWhile(
    UPDATE_PROGRESS_EVENT,
    (payload) => {
      const parsed = progressSchema.safeParse(payload);
      if (parsed.success) handler(Math.min(100, Math.max(0, parsed.data)));
    },
    isActive,
  );
}
