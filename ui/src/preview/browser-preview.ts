import { z } from "../state/zod";
import { preferencesPatchSchema, preferencesSchema } from "../state/preferences-schema";
import { augmentChoicesSchema, initialState, type CompanionState } from "../state/snapshot-schema";
import { loadStoredPreferences, storePreferences } from "./stored-preferences";

export const UNKNOWN_COMMAND = "Unknown companion command";

export type StateAcceptor = (state: CompanionState) => void;
type Args = Record<string, unknown>;
// A change of the preview state; undefined means the command changes nothing at all.
type Change = ((state: CompanionState) => CompanionState) | undefined;

const setPreferencesArgs = z.object({ patch: preferencesPatchSchema, pinReference: z.unknown().optional() });
const setAugmentChoicesArgs = z.object({ ids: augmentChoicesSchema });

// Stands in for the core when the pages run in a plain browser.
export class BrowserPreview {
  private state: CompanionState;
  private readonly acceptors = new Set<StateAcceptor>();

  constructor(private readonly storage: Storage | undefined) {
    this.state = { ...initialState(), preferences: loadStoredPreferences(storage) };
  }

  current(): CompanionState {
    return this.state;
  }

  subscribe(acceptor: StateAcceptor): () => void {
    this.acceptors.add(acceptor);
    return () => this.acceptors.delete(acceptor);
  }

  async send(command: string, args: Args = {}): Promise<void> {
    const change = this.changeFor(command, args);
    if (!change) return;
    this.state = { ...change(this.state), revision: this.state.revision + 1 };
    for (const acceptor of [...this.acceptors]) acceptor(this.state);
  }

  // Every check runs here, before the state is touched, so a refused command changes nothing.
  private changeFor(command: string, args: Args): Change {
    switch (command) {
      case "set_preferences": {
        const { patch, pinReference } = setPreferencesArgs.parse(args);
        const preferences = preferencesSchema.parse({ ...this.state.preferences, ...patch });
        return (state) => {
          storePreferences(this.storage, preferences);
          const reference = preferences.championId !== state.preferences.championId || preferences.queueId !== state.preferences.queueId;
          return {
            ...state,
            preferences,
            referencePinned: typeof pinReference === "boolean" ? pinReference : state.referencePinned,
            augmentChoices: reference ? [] : state.augmentChoices,
          };
        };
      }
      case "set_augment_choices": {
        const { ids } = setAugmentChoicesArgs.parse(args);
        return (state) => ({ ...state, augmentChoices: ids });
      }
      case "set_recording_shortcut":
        return undefined;
      case "open_augments":
        return (state) => ({ ...state, visible: true, editing: true });
      case "set_preview":
        return (state) => ({ ...state, preview: Boolean(args.enabled) });
      case "set_overlay_visible":
        return (state) => ({ ...state, visible: Boolean(args.visible) });
      case "toggle_edit":
        return (state) => ({ ...state, editing: !state.editing, visible: true });
      case "reset_overlay":
        return (state) => state;
      default:
        // Rejected as a sentence, the way the core answers a failed command.
        throw UNKNOWN_COMMAND;
    }
  }
}

let shared: BrowserPreview | undefined;

// The page's one preview, made on first use so that its stored preferences are read at load.
export function browserPreview(): BrowserPreview {
  shared ??= new BrowserPreview(safeLocalStorage());
  return shared;
}

function safeLocalStorage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}
