interface Props {
  label: string;
  description: string;
  checked: boolean;
  onPress: () => void;
}

export function ToggleRow({ label, description, checked, onPress }: Props) {
  return (
    <button type="button" className="toggle-row" role="switch" aria-checked={checked} onClick={onPress}>
      <span className="toggle-text">
        <span className="toggle-label">{label}</span>
        <span className="toggle-description">{description}</span>
      </span>
      <span className="toggle-track" aria-hidden>
        <span className="toggle-knob" />
      </span>
    </button>
  );
}
