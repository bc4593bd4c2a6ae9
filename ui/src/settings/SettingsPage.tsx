import { Eye, EyeOff, Layers, RotateCw, SlidersHorizontal, Sparkles, Swords } from "lucide-react";
import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { resetOverlay } from "../commands/reset-overlay";
import { setOverlayVisible } from "../commands/set-overlay-visible";
import { setPreview } from "../commands/set-preview";
import { OverlayStage } from "../overview/OverlayStage";
import type { Preferences, PreferencesPatch } from "../state/preferences-schema";
import type { CompanionState } from "../state/snapshot-schema";
import type { GuardedRun } from "../state/use-companion-state";
import { ShortcutRecorder } from "./ShortcutRecorder";
import { SliderRow } from "./SliderRow";
import { ToggleRow } from "./ToggleRow";

type SwitchKey = {
  [K in keyof Preferences]: Preferences[K] extends boolean ? K : never;
}[keyof Preferences];

interface Props {
  state: CompanionState;
  inside: boolean;
  run: GuardedRun;
  onChange: (change: PreferencesPatch) => void;
  // The embedded overlay card of the layout preview, the same one the Overview's stage shows.
  card?: ReactNode;
}

const OVERLAY_SWITCHES: [SwitchKey, string, string][] = [
  ["showStats", "Show live stats", "Your KDA, CS per minute, and current gold."],
  ["showBuild", "Show build reference", "Your build, observed follow-up items, and skill order."],
  ["autoShow", "Show when a match starts", "Automatically opens the overlay for your game."],
  ["showLogo", "Show Corvantis logo", "Display the wordmark at the top of the overlay."],
];
const SELECT_SWITCHES: [SwitchKey, string, string][] = [
  ["followChampion", "Follow live champion", "Automatically show builds for your current champion selection."],
  ["autoRunes", "Apply recommended runes", "Uses a dedicated Corvantis rune page."],
  ["autoSpells", "Apply summoner spells", "Keeps the spell slots you already use."],
];

function Choice<T extends string | boolean>({
  label,
  options,
  value,
  onPick,
}: {
  label: string;
  options: [T, string][];
  value: T;
  onPick: (value: T) => void;
}) {
  return (
    <div className="segmented" role="group" aria-label={label}>
      {options.map(([option, text]) => (
        <button key={text} type="button" aria-pressed={option === value} onClick={() => onPick(option)}>
          {text}
        </button>
      ))}
    </div>
  );
}

function SettingsPanel({
  title,
  Icon,
  className = "",
  bodyClassName = "",
  children,
}: {
  title: string;
  Icon: LucideIcon;
  className?: string;
  bodyClassName?: string;
  children: ReactNode;
}) {
  return (
    <section className={`panel ${className}`.trim()} aria-label={title}>
      <header className="panel-heading">
        <h2 className="panel-title">
          <Icon size={15} aria-hidden /> {title}
        </h2>
      </header>
      <div className={`panel-body ${bodyClassName}`.trim()}>{children}</div>
    </section>
  );
}

export function SettingsPage({ state, inside, run, onChange, card }: Props) {
  const prefs = state.preferences;
  const switches = (rows: [SwitchKey, string, string][]) =>
    rows.map(([key, label, description]) => (
      <ToggleRow
        key={key}
        label={label}
        description={description}
        checked={prefs[key]}
        onPress={() => onChange({ [key]: !prefs[key] })}
      />
    ));
  return (
    <div className="settings-page">
      <header className="page-heading">
        <p className="eyebrow">YOUR COMPANION</p>
        <h1>Settings</h1>
        <p className="page-lede">Set up champion select, your overlay, and app behavior.</p>
      </header>
      <div className="settings-layout">
        <SettingsPanel title="Overlay" Icon={Layers}>
          <div className="toggle-list">{switches(OVERLAY_SWITCHES)}</div>
          <SliderRow label="Background opacity" value={prefs.opacity} min={0.65} max={1} onSave={(v) => onChange({ opacity: v })} />
          <SliderRow label="Overlay scale" value={prefs.scale} min={0.8} max={1.3} onSave={(v) => onChange({ scale: v })} />
          <div className="overlay-actions">
            <button
              type="button"
              className="secondary"
              disabled={!inside}
              onClick={() => void run(() => setOverlayVisible(!state.visible))}
            >
              {state.visible ? <EyeOff size={13} aria-hidden /> : <Eye size={13} aria-hidden />}
              {state.visible ? "Hide overlay" : "Show overlay"}
            </button>
            <button type="button" className="secondary" disabled={!inside} onClick={() => void run(resetOverlay)}>
              <RotateCw size={13} aria-hidden /> Reset position
            </button>
          </div>
        </SettingsPanel>
        <SettingsPanel title="Layout preview" Icon={Eye} className="layout-preview" bodyClassName="layout-preview-body">
          <OverlayStage>{card}</OverlayStage>
          <button
            type="button"
            className="text-button"
            disabled={state.connection === "live"}
            onClick={() => void run(() => setPreview(!state.preview))}
          >
            <Sparkles size={13} aria-hidden />
            {state.preview ? "Turn off sample stats" : "Preview with sample stats"}
          </button>
        </SettingsPanel>
      </div>
      <div className="settings-layout settings-lower">
        <SettingsPanel title="Champion select" Icon={Swords}>
          <div className="toggle-list">{switches(SELECT_SWITCHES)}</div>
        </SettingsPanel>
        <ShortcutRecorder hotkeys={prefs.hotkeys} />
      </div>
      <SettingsPanel title="App behavior" Icon={SlidersHorizontal} className="app-behavior" bodyClassName="app-behavior-controls">
        <div className="close-preference">
          <div>
            <p className="toggle-label">Minimize to tray</p>
            <p className="toggle-description">Keep the companion running when minimized.</p>
          </div>
          <Choice
            label="Minimize to tray"
            options={[
              [true, "Enabled"],
              [false, "Disabled"],
            ]}
            value={prefs.minimizeToTray}
            onPick={(v) => onChange({ minimizeToTray: v })}
          />
        </div>
        <div className="close-preference">
          <div>
            <p className="toggle-label">When closing the app</p>
            <p className="toggle-description">Choose whether to keep Corvantis running.</p>
          </div>
          <Choice
            label="Close behavior"
            options={[
              ["ask", "Ask me"],
              ["tray", "System tray"],
              ["quit", "Quit"],
            ]}
            value={prefs.closeBehavior}
            onPick={(v) => onChange({ closeBehavior: v })}
          />
        </div>
      </SettingsPanel>
    </div>
  );
}
