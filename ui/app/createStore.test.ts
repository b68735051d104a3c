import { describe, expect, it } from "vitest";
import { createStore } from "./createStore.ts";

interface Shape {
  count: number;
  name: string | null;
  note?: string;
}

const start: Shape = { count: 1, name: "a", note: "n" };

describe("createStore", () => {
  it.each<[string, Partial<Shape>, Shape]>([
    ["lays the given fields over the others", { count: 2 }, { count: 2, name: "a", note: "n" }],
    ["keeps a field set to null", { name: null }, { count: 1, name: null, note: "n" }],
    ["removes a field set to undefined", { note: undefined, count: 3 }, { count: 3, name: "a" }],
    ["gives a new object for an empty patch", {}, start],
  ])("%s, leaving the state before it untouched", (_, patch, expected) => {
    const store = createStore<Shape>({ ...start });
    const before = store.get();
    store.set(patch);
    expect(store.get()).toStrictEqual(expected);
    expect(store.get()).not.toBe(before);
    expect(before).toStrictEqual(start);
  });

  it("publishes each state before the listeners, which run in the order they subscribed", () => {
    const heard: string[] = [];
    const store = createStore<Shape>(start, (state) => heard.push(`publish ${state.count}`));
    const first = () => heard.push(`first ${store.get().count}`);
    store.subscribe(first);
    const stopSecond = store.subscribe(() => heard.push(`second ${store.get().count}`));
    store.subscribe(first); // already there: keeps its place
    store.set({ count: 2 });
    stopSecond();
    store.set({ count: 3 });
    expect(heard).toEqual(["publish 2", "first 2", "second 2", "publish 3", "first 3"]);
  });

  it("lets a listener added or removed during a change take effect from the next one", () => {
    const heard: string[] = [];
    const store = createStore<Shape>(start);
    const late = () => heard.push("late");
    let stopVictim = () => {};
    store.subscribe(() => {
      heard.push("first");
      stopVictim();
      store.subscribe(late);
    });
    stopVictim = store.subscribe(() => heard.push("victim"));
    store.set({ count: 2 });
    store.set({ count: 3 });
    expect(heard).toEqual(["first", "victim", "first", "late"]);
  });
});
