import { useId, useState } from "react";

interface Props {
  label: string;
  value: number;
  min: number;
  max: number;
  onSave: (value: number) => void;
}

// Dragging moves only the local value; the value is saved once, when the drag ends.
export function SliderRow({ label, value, min, max, onSave }: Props) {
  const [local, setLocal] = useState<number | undefined>(undefined);
  const id = useId();
  const shown = local ?? value;
  const release = () => {
    setLocal(undefined);
    onSave(shown);
  };
  const leave = () => {
    if (local === undefined) return;
    setLocal(undefined);
    onSave(local);
  };
  return (
    <div className="slider-row">
      <div className="slider-heading">
        <label htmlFor={id}>{label}</label>
        <span className="slider-value">{Math.round(shown * 100)}%</span>
      </div>
      <input
        id={id}
        type="range"
        min={min}
        max={max}
        step={0.01}
        value={shown}
        onChange={(e) => setLocal(Number(e.currentTarget.value))}
        onPointerUp={release}
        onKeyUp={release}
        onBlur={leave}
      />
    </div>
  );
}
