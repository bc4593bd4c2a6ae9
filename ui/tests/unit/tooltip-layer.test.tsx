import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TOOLTIP_DELAY_MS, TooltipLayer, tooltipPlacement } from "../../src/tooltip/TooltipLayer";

describe("tooltip placement", () => {
  const cases = [
    { name: "a target near the top goes below it", rect: { left: 400, width: 40, top: 20, bottom: 44 }, width: 1000, wanted: { x: 420, y: 52, below: true } },
    { name: "a target lower down goes above it", rect: { left: 400, width: 40, top: 300, bottom: 324 }, width: 1000, wanted: { x: 420, y: 292, below: false } },
    { name: "a top of exactly 55 counts as lower down", rect: { left: 400, width: 40, top: 55, bottom: 70 }, width: 1000, wanted: { x: 420, y: 47, below: false } },
    { name: "near the left edge the centre keeps 140 px", rect: { left: 2, width: 20, top: 300, bottom: 320 }, width: 1000, wanted: { x: 140, y: 292, below: false } },
    { name: "near the right edge the centre keeps 140 px", rect: { left: 970, width: 20, top: 300, bottom: 320 }, width: 1000, wanted: { x: 860, y: 292, below: false } },
  ];
  it.each(cases)("$name", ({ rect, width, wanted }) => {
    expect(tooltipPlacement(rect, width)).toEqual(wanted);
  });
});

describe("tooltip layer", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("shows the nearest data-tooltip text after the delay and hides it on a press", () => {
    render(
      <>
        <TooltipLayer />
        <button data-tooltip="Opens the settings">
          <span>inner</span>
        </button>
        <button data-tooltip="">empty</button>
      </>,
    );
    fireEvent.pointerOver(screen.getByText("inner"));
    act(() => vi.advanceTimersByTime(TOOLTIP_DELAY_MS - 1));
    expect(screen.queryByRole("tooltip")).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    const tooltip = screen.getByRole("tooltip");
    expect(tooltip.textContent).toBe("Opens the settings");
    expect(tooltip.parentElement).toBe(document.body);

    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole("tooltip")).toBeNull();

    fireEvent.pointerOver(screen.getByText("empty"));
    act(() => vi.advanceTimersByTime(TOOLTIP_DELAY_MS));
    expect(screen.queryByRole("tooltip")).toBeNull();
  });

  it("cancels a pending tooltip when the pointer moves to another element", () => {
    render(
      <>
        <TooltipLayer />
        <span data-tooltip="first">a</span>
        <span>plain</span>
      </>,
    );
    fireEvent.pointerOver(screen.getByText("a"));
    act(() => vi.advanceTimersByTime(300));
    fireEvent.pointerOver(screen.getByText("plain"));
    act(() => vi.advanceTimersByTime(TOOLTIP_DELAY_MS));
    expect(screen.queryByRole("tooltip")).toBeNull();
  });
});
