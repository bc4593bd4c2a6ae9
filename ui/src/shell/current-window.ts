import { invoke, listen, type Unlisten } from "./bridge";

// Operations on the window whose page is running; the shell resolves the window from the caller.
export const currentWindow = {
  startDragging: () => invoke("plugin:window|start_dragging").then(() => undefined),
  close: () => invoke("plugin:window|close").then(() => undefined),
  minimize: () => invoke("plugin:window|minimize").then(() => undefined),
  toggleMaximize: () => invoke("plugin:window|toggle_maximize").then(() => undefined),
  isFocused: () => invoke("plugin:window|is_focused").then(expectBoolean),
  isMaximized: () => invoke("plugin:window|is_maximized").then(expectBoolean),
  onResized: (handler: () => void): Promise<Unlisten> => listen("window-resized", () => handler()),
  onFocusChanged: (handler: (focused: boolean) => void): Promise<Unlisten> =>
    listen("window-focus", (payload) => {
      if (typeof payload === "boolean") handler(payload);
    }),
};

function expectBoolean(value: unknown): boolean {
  if (typeof value !== "boolean") throw new Error("The shell answered a window query with no boolean");
  return value;
}
