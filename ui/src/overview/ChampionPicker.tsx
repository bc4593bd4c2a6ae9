import { Check, Search } from "lucide-react";
import { useEffect, useRef, type FocusEvent, type MouseEvent } from "react";
import { RemoteImage } from "../images/RemoteImage";
import type { ReferenceChampion } from "../reference/pack-schema";

export interface PickerState {
  open: boolean;
  search: string;
  setOpen: (open: boolean) => void;
  setSearch: (search: string) => void;
}

interface Props {
  champions: ReferenceChampion[];
  shown: ReferenceChampion | undefined;
  picker: PickerState;
  onChoose: (championId: number) => void;
}

// The search text is matched as typed (spaces included), ignoring case.
export function matchingChampions(champions: ReferenceChampion[], search: string): ReferenceChampion[] {
  const wanted = search.toLowerCase();
  return champions.filter((c) => c.name.toLowerCase().includes(wanted));
}

// Pressing inside the picker keeps the focus where it is, so that engines which do not focus a
// pressed button never see the focus leave the picker in the middle of a press.
const keepFocus = (event: MouseEvent) => event.preventDefault();

export function ChampionPicker({ champions, shown, picker, onChoose }: Props) {
  const { open, search, setOpen, setSearch } = picker;
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (open) field.current?.focus({ preventScroll: true });
  }, [open]);

  const leave = (event: FocusEvent<HTMLDivElement>) => {
    const next = event.relatedTarget;
    if (!(next instanceof Node) || !event.currentTarget.contains(next)) setOpen(false);
  };
  const choose = (id: number) => {
    onChoose(id);
    setOpen(false);
    setSearch("");
  };
  const matches = matchingChampions(champions, search);

  return (
    <div className="champion-picker" onBlur={leave}>
      <button
        type="button"
        className="champion-trigger"
        aria-expanded={open}
        aria-controls="champion-options"
        onMouseDown={keepFocus}
        onClick={() => setOpen(!open)}
      >
        {shown?.icon && <RemoteImage className="champion-trigger-icon" src={shown.icon} alt="" width={44} height={44} />}
        <span className="champion-trigger-text">
          <span className="champion-trigger-name">{shown?.name ?? "Choose a champion"}</span>
          <span className="champion-trigger-hint">Choose champion</span>
        </span>
        <Search size={15} aria-hidden />
      </button>
      {open && (
        <div className="champion-popover">
          <input
            ref={field}
            type="search"
            className="champion-search"
            aria-label="Search champions"
            placeholder="Search champions"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <div id="champion-options" className="champion-options">
            {matches.length === 0 && <p className="champion-none">No champions found.</p>}
            {matches.map((champion, i) => {
              const isShown = champion.id === shown?.id;
              return (
                <button
                  key={i}
                  type="button"
                  className="champion-option"
                  aria-pressed={isShown}
                  onMouseDown={keepFocus}
                  onClick={() => choose(champion.id)}
                >
                  {champion.icon && <RemoteImage src={champion.icon} alt="" width={28} height={28} />}
                  <span>{champion.name}</span>
                  {isShown && <Check size={14} aria-hidden />}
                </button>
              );
            })}
          </div>
        </div>
      )}
    </div>
  );
}
