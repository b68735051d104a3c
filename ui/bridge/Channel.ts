import { hostEntry } from "./hostEntry.ts";

const liveIds = new Set<number>();

// Random rather than counted ids: after a reload, messages still on their way to a channel of the
// previous page must not land in a new channel that happens to get the same number.
function newChannelId(): number {
  let id: number;
  do id = crypto.getRandomValues(new Uint32Array(1))[0];
  while (id === 0 || liveIds.has(id));
  liveIds.add(id);
  return id;
}

function isEndMark(message: unknown): boolean {
  return typeof message === "object" && message !== null && "__end" in message;
}

/**
 * A stream of messages from one host operation, handed to `onmessage` strictly in the order the
 * host sent them: a message that arrives early is held until all before it were delivered. The
 * channel releases itself once everything before the host's end mark was delivered.
 */
export class Channel<T = unknown> {
  readonly id = newChannelId();
  onmessage: (message: T) => void;
  #next = 0;
  #held = new Map<number, T>();
  #end: number | undefined;
  #open = true;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.onmessage = onmessage;
    hostEntry()?.listen(this.id, (index, message) => this.#receive(index, message));
  }

  /** How the channel travels among a call's arguments. */
  toJSON(): { __channel: number } {
    return { __channel: this.id };
  }

  /** Stops listening at once; messages not yet delivered are dropped. */
  close(): void {
    if (!this.#open) return;
    this.#open = false;
    this.#held.clear();
    liveIds.delete(this.id);
    hostEntry()?.unlisten(this.id);
  }

  #receive(index: number, message: unknown): void {
    if (!this.#open || !Number.isInteger(index) || index < this.#next) return;
    if (isEndMark(message)) this.#end = index;
    else if (this.#end === undefined || index < this.#end) this.#held.set(index, message as T);
    this.#deliver();
  }

  #deliver(): void {
    while (this.#open && this.#held.has(this.#next)) {
      const message = this.#held.get(this.#next) as T;
      this.#held.delete(this.#next);
      this.#next++;
      try {
        this.onmessage(message);
      } catch (error) {
        // A failing handler must not stall the messages behind it; its error still surfaces.
        queueMicrotask(() => {
          throw error;
        });
      }
    }
    if (this.#next === this.#end) this.close();
  }
}
