import { listenWhile, type Unlisten } from "../shell/bridge";

export const CONFIRM_CLOSE_EVENT = "confirm-close";

export function listenConfirmClose(handler: () => void, isActive: () => boolean): Promise<Unlisten | undefined> {
  return listenWhile(CONFIRM_CLOSE_EVENT, () => handler(), isActive);
}
