// The object the desktop shell defines before the page's script runs (see README.md beside
// this file). Absent in a plain browser.
export interface ShellBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<number>;
  unlisten(id: number): Promise<void> | void;
  window: { label: string };
}

declare global {
  interface Window {
    __CORVANTIS__?: unknown;
  }
}

function asBridge(value: unknown): ShellBridge | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const candidate = value as Partial<ShellBridge>;
  if (
    typeof candidate.invoke !== "function" ||
    typeof candidate.listen !== "function" ||
    typeof candidate.unlisten !== "function"
  ) {
    return undefined;
  }
  return candidate as ShellBridge;
}

// Read on every call rather than cached at import: tests install and remove a bridge, and the
// shell defines it before any page script anyway.
export function shellBridge(): ShellBridge | undefined {
  return typeof window === "undefined" ? undefined : asBridge(window.__CORVANTIS__);
}

export function insideShell(): boolean {
  return shellBridge() !== undefined;
}

function requireBridge(): ShellBridge {
  const bridge = shellBridge();
  if (!bridge) throw new Error("The desktop shell is not available");
  return bridge;
}

// Resolves with the command's answer; rejects with the core's sentence (a string) or with an
// Error for the shell's own refusals.
export async function invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return requireBridge().invoke(command, args);
}

export type Unlisten = () => void;

export async function listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
  const bridge = requireBridge();
  const id = await bridge.listen(event, handler);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    // Nothing useful can be done when releasing fails: the page is going away from it.
    try {
      Promise.resolve(bridge.unlisten(id)).catch(() => undefined);
    } catch {
      // Same as above, for a bridge that throws at once.
    }
  };
}

// Subscribes for the lifetime of a component: a subscription that completes after `isActive`
// turned false is released at once and reported as not made.
export async function listenWhile(
  event: string,
  handler: (payload: unknown) => void,
  isActive: () => boolean,
): Promise<Unlisten | undefined> {
  const unlisten = await listen(event, (payload) => {
    if (isActive()) handler(payload);
  });
  if (!isActive()) {
    unlisten();
    return undefined;
  }
  return unlisten;
}
