import { useSyncExternalStore } from "react";

/**
 * The interface's store pattern, made once: a state object that every change replaces as a whole,
 * listeners called without arguments in the order they subscribed, and a hook for components.
 */
export interface Store<State extends object> {
  /** The current state. */
  get(): State;
  /**
   * Replaces the state by a new object made of the current fields with the patch's fields laid
   * over them, then calls every listener. A field that the patch sets to undefined is removed
   * rather than kept with the value undefined: that is how an optional field becomes absent again.
   */
  set(patch: Partial<State>): void;
  /** Adds a listener and returns the function that removes it. */
  subscribe(listener: () => void): () => void;
  /** The current state for a component, which draws again after every change. */
  useStore(): State;
}

/**
 * A store starting from `initial`. `publish` receives each new state before any listener runs,
 * so that a module can keep the state it exports by name current.
 */
export function createStore<State extends object>(
  initial: State,
  publish: (state: State) => void = () => undefined,
): Store<State> {
  let state = initial;
  const listeners = new Set<() => void>();
  const get = () => state;
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  };
  return {
    get,
    set(patch) {
      const next: Record<string, unknown> = { ...state, ...patch };
      for (const [key, value] of Object.entries(patch)) if (value === undefined) delete next[key];
      state = next as State;
      publish(state);
      // A copy: listeners added or removed by a listener take effect from the next change.
      for (const listener of [...listeners]) listener();
    },
    subscribe,
    useStore: () => useSyncExternalStore(subscribe, get, get),
  };
}
