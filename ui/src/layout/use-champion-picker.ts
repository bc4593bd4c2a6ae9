import { useEffect, useState } from "react";
import type { PickerState } from "../overview/ChampionPicker";

// The champion picker's open state and search text, held for the page; while it is open the
// Escape key anywhere in the window closes it.
export function useChampionPicker(): PickerState {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);
  return { open, search, setOpen, setSearch };
}
