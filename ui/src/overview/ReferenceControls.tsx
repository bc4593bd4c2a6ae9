import { Check, Signal } from "lucide-react";
import { roleLabel } from "../card/role-labels";
import type { PreferencesPatch } from "../state/preferences-schema";

type Change = (change: PreferencesPatch) => void;

const MODES = [
  { queueId: 420, label: "Ranked" },
  { queueId: 450, label: "ARAM" },
  { queueId: 2400, label: "Mayhem" },
] as const;

export function ModeControl({ queueId, onChange }: { queueId: number; onChange: Change }) {
  return (
    <div className="segmented" role="group" aria-label="Build reference mode">
      {MODES.map((mode) => (
        <button
          key={mode.queueId}
          type="button"
          aria-pressed={mode.queueId === queueId}
          onClick={() => onChange({ queueId: mode.queueId })}
        >
          {mode.label}
        </button>
      ))}
    </div>
  );
}

// Shown only when the shown champion has builds for more than one role in the shown mode.
export function RoleControl({ roles, position, onChange }: { roles: string[]; position: string | undefined; onChange: Change }) {
  if (roles.length < 2) return null;
  return (
    <div className="role-options" role="group" aria-label="Build reference role">
      {roles.map((role) => (
        <button key={role} type="button" aria-pressed={role === position} onClick={() => onChange({ position: role })}>
          {roleLabel(role) ?? role}
        </button>
      ))}
    </div>
  );
}

interface FollowProps {
  following: boolean;
  caption: string;
  onPress: () => void;
}

export function FollowControl({ following, caption, onPress }: FollowProps) {
  return (
    <div className="reference-follow">
      <button type="button" className="follow-button" aria-pressed={following} onClick={onPress}>
        <Signal size={14} aria-hidden />
        <span>{following ? "Follow live champion" : "Build pinned"}</span>
        {following && <Check size={13} aria-hidden />}
      </button>
      <span className="follow-caption">{caption}</span>
    </div>
  );
}
