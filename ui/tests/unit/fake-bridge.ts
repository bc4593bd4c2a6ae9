// An in-page stand-in for the desktop shell's bridge: commands answer through scripted
// handlers, events are emitted by the test, and every call is recorded.
export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export class FakeBridge {
  readonly calls: { command: string; args: Record<string, unknown> }[] = [];
  readonly handlers = new Map<string, CommandHandler>();
  readonly unlistened: number[] = [];
  private readonly listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  private nextId = 1;
  // Lets a test hold a subscription open, or fail it.
  listenGate: ((event: string) => Promise<void>) | undefined;

  constructor(readonly label = "main") {}

  install(): this {
    window.__CORVANTIS__ = {
      invoke: (command: string, args: Record<string, unknown> = {}) => this.invoke(command, args),
      listen: (event: string, handler: (payload: unknown) => void) => this.listen(event, handler),
      unlisten: async (id: number) => {
        this.unlistened.push(id);
        this.listeners.delete(id);
      },
      window: { label: this.label },
    };
    return this;
  }

  on(command: string, handler: CommandHandler): this {
    this.handlers.set(command, handler);
    return this;
  }

  emit(event: string, payload: unknown): void {
    for (const listener of [...this.listeners.values()]) {
      if (listener.event === event) listener.handler(payload);
    }
  }

  listenerCount(event: string): number {
    return [...this.listeners.values()].filter((l) => l.event === event).length;
  }

  commands(name: string) {
    return this.calls.filter((c) => c.command === name).map((c) => c.args);
  }

  private async invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ command, args });
    const handler = this.handlers.get(command);
    if (!handler) throw new Error(`Command ${command} not allowed`);
    return handler(args);
  }

  private async listen(event: string, handler: (payload: unknown) => void): Promise<number> {
    if (this.listenGate) await this.listenGate(event);
    const id = this.nextId++;
    this.listeners.set(id, { event, handler });
    return id;
  }
}
