import { sharedWith, type EnemyProfile, type GrowthReply, type ItemReply, type ShopReply, type Tables } from "./gameData";

// Reading the Game Data page's tables: the project's six replies on every load,
// the retail copies once and kept (the disc never changes under a page visit).

export type Ask = <T>(command: string, args: Record<string, unknown>) => Promise<T | null | undefined>;

type Rest = Omit<Tables, "enemies">;

/** The retail replies kept between loads of one page visit. */
export interface RetailKeep {
  /** The retail enemy profiles, asked once per visit (null: answered nothing). */
  enemies?: EnemyProfile[] | null;
  /** The five other retail tables, asked once; null when any of them answered nothing. */
  rest?: Rest | null;
}

const TABLE_NAMES = ["enemy profiles", "items", "Quinder Toys", "shops", "encounter tables", "party growth"] as const;
const COMMANDS = ["data_items", "data_toys", "data_shops", "data_encounters", "data_growth"] as const;

const absent = (v: unknown) => v === null || v === undefined;

function restOf(items: ItemReply, toys: unknown, shops: unknown, encounters: unknown, growth: unknown): Rest {
  return {
    items: items.items,
    remap: items.dropRemap,
    toys: toys as Tables["toys"],
    shops: shops as ShopReply,
    encounters: encounters as Tables["encounters"],
    growth: growth as GrowthReply,
  };
}

async function askRest(ask: Ask, args: Record<string, unknown>): Promise<(unknown | null | undefined)[]> {
  return Promise.all(COMMANDS.map((c) => ask<unknown>(c, args)));
}

/**
 * One load: the project's six tables and the retail copies, asked together.
 * A project table that answers nothing fails the load naming it; retail copies
 * that answer nothing are stood in for by the project's own tables. Any failure
 * forgets the kept retail replies, so the next load asks for them again.
 */
export async function loadGameData(ask: Ask, keep: RetailKeep): Promise<{ project: Tables; retail: Tables }> {
  const retailArgs = { retail: true };
  try {
    const [enemies, rest, retailEnemies, retailRest] = await Promise.all([
      ask<EnemyProfile[]>("data_enemies", {}),
      askRest(ask, {}),
      keep.enemies === undefined ? ask<EnemyProfile[]>("data_enemies", retailArgs) : Promise.resolve(keep.enemies),
      keep.rest === undefined ? askRest(ask, retailArgs) : Promise.resolve(null),
    ]);
    const missing = [enemies, ...rest].flatMap((v, i) => (absent(v) ? [TABLE_NAMES[i]] : []));
    if (missing.length) throw new Error(`The editor answered nothing for the ${missing.join(", ")}.`);
    const project: Tables = { enemies: enemies!, ...restOf(...(rest as [ItemReply, unknown, unknown, unknown, unknown])) };
    keep.enemies = absent(retailEnemies) ? null : retailEnemies!;
    if (keep.rest === undefined) keep.rest = retailRest!.some(absent) ? null : restOf(...(retailRest as [ItemReply, unknown, unknown, unknown, unknown]));
    const retail: Tables = { ...(keep.rest ?? project), enemies: keep.enemies ?? project.enemies };
    return { project, retail };
  } catch (error) {
    delete keep.enemies;
    delete keep.rest;
    throw error;
  }
}

// ---- After a save -------------------------------------------------------------

/** A data command that reads one of the project's tables. */
export type TableCommand = "data_enemies" | (typeof COMMANDS)[number];

/**
 * The replies a saved edit of `table` can change ("enemy" for a profile saved
 * through `edits_enemy_stage`). Item and toy texts share the EXE's text slots,
 * so either edit can reach the other's rows; the enemies' homes come from the
 * encounter tables; the drop codes live beside the enemies' profile pointers.
 */
export function commandsOfEdit(table: string): TableCommand[] {
  switch (table) {
    case "item":
    case "toy":
      return ["data_items", "data_toys"];
    case "drop":
      return ["data_items", "data_enemies"];
    case "shop":
      return ["data_shops"];
    case "abilities":
      return ["data_toys"];
    case "species":
    case "zone":
    case "story":
    case "behaviour":
    case "scripted":
      return ["data_encounters", "data_enemies"];
    case "template":
      return ["data_growth"];
    case "enemy":
      return ["data_enemies"];
    default:
      // A table this page doesn't know: every reply.
      return ["data_enemies", ...COMMANDS];
  }
}

/** The read command whose reply holds a record of `table` ("enemy" for a profile). */
export function commandHolding(table: string): TableCommand {
  switch (table) {
    case "enemy":
      return "data_enemies";
    case "item":
    case "drop":
      return "data_items";
    case "shop":
      return "data_shops";
    case "toy":
    case "abilities":
      return "data_toys";
    case "template":
      return "data_growth";
    default:
      return "data_encounters";
  }
}

/** The tables as the six replies that bring them. */
export function repliesOf(t: Tables): [TableCommand, unknown][] {
  return [
    ["data_enemies", t.enemies],
    ["data_items", { items: t.items, dropRemap: t.remap }],
    ["data_toys", t.toys],
    ["data_shops", t.shops],
    ["data_encounters", t.encounters],
    ["data_growth", t.growth],
  ];
}

/** The table each reply stands for (the items' reply holds the drop remap too). */
const REPLY_TABLE = { data_enemies: "enemies", data_toys: "toys", data_shops: "shops", data_encounters: "encounters", data_growth: "growth" } as const;

/** The replies of `commands` asked again, by command; a reply of nothing fails naming its table. */
export async function askTables(ask: Ask, commands: Iterable<TableCommand>): Promise<[TableCommand, unknown][]> {
  const order = [...commands];
  const answers = await Promise.all(order.map((c) => ask<unknown>(c, {})));
  const missing = order.flatMap((c, i) => (absent(answers[i]) ? [TABLE_NAMES[c === "data_enemies" ? 0 : COMMANDS.indexOf(c) + 1]] : []));
  if (missing.length) throw new Error(`The editor answered nothing for the ${missing.join(", ")}.`);
  return order.map((c, i) => [c, answers[i]]);
}

/**
 * The tables with the replies put in place; every other table, and every row
 * a reply gives as it was, stays the same object, so what shows it needn't
 * draw again.
 */
export function withReplies(t: Tables, replies: readonly [TableCommand, unknown][]): Tables {
  const out: Tables = { ...t };
  for (const [c, reply] of replies) {
    if (c === "data_items") {
      out.items = sharedWith(t.items, (reply as ItemReply).items);
      out.remap = sharedWith(t.remap, (reply as ItemReply).dropRemap);
    } else {
      const table = out as unknown as Record<string, unknown>;
      table[REPLY_TABLE[c]] = sharedWith(table[REPLY_TABLE[c]], reply);
    }
  }
  return out;
}
