export type WindowKind = "main" | "overlay";

export function windowKindFrom(search: string): WindowKind {
  return new URLSearchParams(search).get("window") === "overlay" ? "overlay" : "main";
}

// Stored on the root element so the style sheet can select [data-window=overlay].
export function markWindowKind(root: HTMLElement, kind: WindowKind): void {
  root.dataset.window = kind;
}
