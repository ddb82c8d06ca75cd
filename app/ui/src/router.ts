import { useSyncExternalStore } from "react";

// Hash routing (`/#/welcome`): the back end serves index.html for every path,
// and the hash keeps the page's token and label in the query untouched.

export interface RouteState {
  /** Identifies the navigation that made this history entry. */
  key: string;
  /** Position in this page's history; 0 for the first entry. */
  idx: number;
  /** Data a page hands to the next one. */
  data?: unknown;
}

export interface Route {
  path: string;
  query: URLSearchParams;
  state: RouteState;
}

let keyCounter = 0;
function newKey(): string {
  keyCounter += 1;
  return `${Date.now().toString(36)}-${keyCounter}`;
}

function currentState(): RouteState {
  const s = window.history.state as RouteState | null;
  if (s && typeof s.key === "string" && typeof s.idx === "number") return s;
  // An entry made outside the router (typed address, hash link): adopt it.
  const adopted: RouteState = { key: newKey(), idx: 0 };
  window.history.replaceState(adopted, "");
  return adopted;
}

function parseHash(hash: string): { path: string; query: URLSearchParams } {
  // A second "#" names a place on the page ("/settings#play-controls").
  const whole = hash.replace(/^#/, "") || "/";
  const mark = whole.indexOf("#");
  const raw = mark >= 0 ? whole.slice(0, mark) : whole;
  const q = raw.indexOf("?");
  const path = q >= 0 ? raw.slice(0, q) : raw;
  return { path: path.startsWith("/") ? path : `/${path}`, query: new URLSearchParams(q >= 0 ? raw.slice(q + 1) : "") };
}

const listeners = new Set<() => void>();
let snapshot: Route | null = null;

function read(): Route {
  const { path, query } = parseHash(window.location.hash);
  return { path, query, state: currentState() };
}

function notify(): void {
  snapshot = read();
  for (const l of [...listeners]) l();
}

/**
 * A page's "leave?" guard: called before the route moves to another path with
 * the move itself; it answers true when it holds the move (and calls `leave`
 * later, or never), false to let it go.
 */
export type LeaveGuard = (leave: () => void) => boolean;
let leaveGuard: LeaveGuard | null = null;

/** Registers the guard of the page shown; the returned function takes it away again. */
export function setLeaveGuard(guard: LeaveGuard): () => void {
  ensureStarted();
  leaveGuard = guard;
  return () => {
    if (leaveGuard === guard) leaveGuard = null;
  };
}

/** Asks the guard about a move to `to`; runs `go` now, or when the guard lets it. */
function guarded(to: string, go: () => void): void {
  const guard = leaveGuard;
  if (!guard || parseHash(to).path === getRoute().path) return go();
  const leave = () => {
    if (leaveGuard === guard) leaveGuard = null;
    go();
  };
  if (!guard(leave)) go();
}

/** A move by the browser's own history (back, forward, a typed address): put the page back while its guard holds it. */
function onBrowserMove(): void {
  const was = getRoute();
  const guard = leaveGuard;
  const next = parseHash(window.location.hash);
  if (!guard || next.path === was.path) return notify();
  const target = window.location.hash.replace(/^#/, "") || "/";
  const qs = was.query.toString();
  window.history.pushState(was.state, "", `#${qs ? `${was.path}?${qs}` : was.path}`);
  guarded(target, () => move(target, { replace: true }));
}

let started = false;
function ensureStarted(): void {
  if (started) return;
  started = true;
  window.addEventListener("popstate", onBrowserMove);
  window.addEventListener("hashchange", onBrowserMove);
}

function subscribe(listener: () => void): () => void {
  ensureStarted();
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** The place on the page the address names after its route ("play-controls"), if any. */
export function routeAnchor(): string | null {
  const whole = window.location.hash.replace(/^#/, "");
  const mark = whole.indexOf("#");
  return mark >= 0 && mark + 1 < whole.length ? whole.slice(mark + 1) : null;
}

export function getRoute(): Route {
  if (!snapshot) snapshot = read();
  return snapshot;
}

export function useRoute(): Route {
  return useSyncExternalStore(subscribe, getRoute, getRoute);
}

/** Builds "/open?path=…" from a path and query values. */
export function href(path: string, query?: Record<string, string>): string {
  const qs = query ? new URLSearchParams(query).toString() : "";
  return qs ? `${path}?${qs}` : path;
}

export function navigate(to: string, options: { replace?: boolean; data?: unknown } = {}): void {
  guarded(to, () => move(to, options));
}

function move(to: string, options: { replace?: boolean; data?: unknown }): void {
  const here = currentState();
  const state: RouteState = {
    key: newKey(),
    idx: options.replace ? here.idx : here.idx + 1,
    data: options.data,
  };
  const url = `#${to}`;
  if (options.replace) window.history.replaceState(state, "", url);
  else window.history.pushState(state, "", url);
  notify();
}

/** Goes back one entry, or to `fallback` when this page has no earlier entry. */
export function goBack(fallback: string): void {
  if (currentState().idx > 0) window.history.back();
  else navigate(fallback, { replace: true });
}
