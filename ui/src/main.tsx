import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { markWindowKind, windowKindFrom } from "./boot/window-kind";
import { DesktopFrame } from "./frame/DesktopFrame";
import { CompanionApp } from "./layout/CompanionApp";
import { TooltipLayer } from "./tooltip/TooltipLayer";
import "./styles/index.css";

const kind = windowKindFrom(window.location.search);
markWindowKind(document.documentElement, kind);

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <TooltipLayer />
      {kind === "overlay" ? (
        <CompanionApp windowKind="overlay" />
      ) : (
        <DesktopFrame>
          <CompanionApp windowKind="main" />
        </DesktopFrame>
      )}
    </StrictMode>,
  );
}
