// The two renderings of an event time against the current time, in the local
// time zone: a short form for tables and rows, a long form for sentences.

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

const MINUTE = 60_000;
const HOUR = 3_600_000;

type Age =
  | { kind: "invalid" }
  | { kind: "now" }
  | { kind: "minutes"; n: number }
  | { kind: "hours"; n: number }
  | { kind: "yesterday" }
  | { kind: "date"; text: string };

function ageOf(t: string | null | undefined, now: Date): Age {
  const ms = typeof t === "string" && t !== "" ? Date.parse(t) : Number.NaN;
  if (Number.isNaN(ms)) return { kind: "invalid" };
  const age = now.getTime() - ms;
  if (age < MINUTE) return { kind: "now" };
  if (age < HOUR) return { kind: "minutes", n: Math.floor(age / MINUTE) };
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  if (ms >= today) return { kind: "hours", n: Math.floor(age / HOUR) };
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1).getTime();
  if (ms >= yesterday) return { kind: "yesterday" };
  const d = new Date(ms);
  return { kind: "date", text: `${MONTHS[d.getMonth()]} ${d.getDate()}` };
}

/** "Just now", "5 min ago", "3 h ago", "Yesterday", "Sep 21"; "—" for no valid time. */
export function shortTime(t: string | null | undefined, now: Date): string {
  const a = ageOf(t, now);
  switch (a.kind) {
    case "invalid":
      return "—";
    case "now":
      return "Just now";
    case "minutes":
      return `${a.n} min ago`;
    case "hours":
      return `${a.n} h ago`;
    case "yesterday":
      return "Yesterday";
    case "date":
      return a.text;
  }
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** "just now", "1 minute ago", "3 hours ago", "yesterday", "on Sep 21"; "a while ago" for no valid time. */
export function longTime(t: string | null | undefined, now: Date): string {
  const a = ageOf(t, now);
  switch (a.kind) {
    case "invalid":
      return "a while ago";
    case "now":
      return "just now";
    case "minutes":
      return `${plural(a.n, "minute")} ago`;
    case "hours":
      return `${plural(a.n, "hour")} ago`;
    case "yesterday":
      return "yesterday";
    case "date":
      return `on ${a.text}`;
  }
}
