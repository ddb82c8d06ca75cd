// The browser preview's game tables: made-up values in the shape of the data
// commands' replies (every table the page shows, with the same row counts),
// so the page can be looked at and tried without the editor. Nothing here
// comes from a disc, and nothing in it is ever saved.

import { emptyDrafts, enemyKey, fieldsOf, withEnemyFields, type Drafts, type EnemyEdits, type EnemyFields, type EnemyProfile, type ItemRow, type ShopList, type Tables, type TemplateFields } from "./gameData";

const ENEMY_NAMES = [
  "Mossgrub", "Pebblejaw", "Thornhop", "Ashwing", "Bogwight", "Cindermole", "Drizzlet", "Emberfang", "Frostnib", "Gloomcap",
  "Hollowkin", "Ironbeak", "Jadecoil", "Kelpie", "Lanternfly", "Murkshell", "Nettlebat", "Oakstrider", "Puddlejack", "Quillback",
];
const ITEM_NAMES = ["Herb", "Tonic", "Bread", "Apple", "Salve", "Antidote", "Ether", "Cordial"];
// Item rows by kind, so the calculator's loadouts (swords 19 to 56, armors 73 to 110) are a sword and an armor.
const GEAR = [
  { first: 17, last: 60, kind: "Sword", cls: 0x0800, stat: 1 },
  { first: 61, last: 120, kind: "Armor", cls: 0x1000, stat: 2 },
  { first: 121, last: 150, kind: "Helmet", cls: 0x1800, stat: 2 },
  { first: 151, last: 175, kind: "Shield", cls: 0x2000, stat: 2 },
  { first: 176, last: 197, kind: "Ring", cls: 0x2800, stat: 5 },
] as const;
const TOY_NAMES = ["Spinner", "Tin Drum", "Kite", "Yo-yo", "Marble", "Top", "Whistle", "Rattle", "Pinwheel"];

function enemy(id: number): EnemyProfile {
  const level = 1 + Math.floor(id / 3);
  const slot = (k: number): (number | string)[] => (k < 2 + (id % 3) ? [1 + k, `${k === 0 ? "Bite" : k === 1 ? "Lunge" : "Howl"}`, k === 2 ? 2 : 0, 0, k * 2, k === 1 ? 6 : 0, 0, 0] : [0, "", 0, 0, 0, 0, 0, 0]);
  return {
    id,
    file: id,
    species: id,
    name: `${ENEMY_NAMES[id % ENEMY_NAMES.length]}${id >= ENEMY_NAMES.length ? ` ${Math.floor(id / ENEMY_NAMES.length) + 1}` : ""}`,
    proto: false,
    size: 920 + id * 16,
    profOfs: 0x800,
    unk16: 0,
    unk18: 0,
    unk19: 0,
    unk22: 0,
    unk24: 0,
    dims: [100 + id, 60, 40, 40],
    level,
    hpBase: id % 9,
    bonus: [id % 3, id % 5, id % 4, 0],
    ai: id % 2,
    aff: id % 4 === 0 ? 0x01000000 : id % 4 === 1 ? 0x00000020 : 0,
    imm: id % 5 === 0 ? 1 : 0,
    gold: id % 7,
    exp: id % 5,
    dropA: id % 6 === 0 ? 3 : 0,
    dropB: 1 + (id % 5),
    chanceA: 20,
    chanceB: 24 + (id % 40),
    atk: Array.from({ length: 6 }, (_, k) => slot(k)),
    w: Array.from({ length: 6 }, (_, k) => (k < 2 + (id % 3) ? [60, 40, 20, 10][k] : 0)),
    wl: Array.from({ length: 6 }, (_, k) => (k < 2 + (id % 3) ? [40, 60, 20, 10][k] : 0)),
    unk110: new Array(12).fill(0),
    seq: [0, 24, 96, 160, 0, 0, 0, 0, 0, 0, 0, 0],
    scr: [0, 12, 40, 0, 0, 0],
    mask: id % 10 === 3 ? 1 << 4 : 0xffffffff,
    homes: [{ area: 60 + (id % 60), arena: 1 + (id % 8), module: 4 }],
  };
}

function item(id: number): ItemRow {
  const base = { id, stat: 0, val: 0, stat2: 0, val2: 0, elem: 0, nameRoom: 15, descRoom: 37, descShared: 0 };
  if (id === 0) return { ...base, name: "", price: 0, cls: 0, desc: "" };
  if (id >= 198) return { ...base, name: `Key ${id - 197}`, price: 0, cls: 512, desc: "Something the story asks for." };
  if (id <= 16) {
    const name = ITEM_NAMES[(id - 1) % ITEM_NAMES.length];
    return { ...base, name: id > ITEM_NAMES.length ? `${name}+` : name, price: 10 * id, cls: id % 2 ? 1292 : 1796, stat: 6, val: 10 + id * 5, desc: "Restores some HP." };
  }
  const { first, kind, cls, stat } = GEAR.find((g) => id <= g.last)!;
  const tier = id - first + 1;
  return { ...base, name: `${kind} ${tier}`, price: 50 * tier, cls, stat, val: 2 + tier * 2, desc: `A tier ${tier} ${kind.toLowerCase()}.` };
}

function shops(): ShopList[] {
  const out: ShopList[] = [];
  for (let id = 0; id < 23; id++) {
    // Shops 2, 5 and 7 share one list, as aliased shops do.
    const ptr = id === 5 || id === 7 ? 2 : id;
    out.push({ id, ptr: 0x801e0000 + ptr * 8, offset: 0x1dd00 + ptr * 8, items: [1 + (ptr % 10), 17 + ptr, 18 + ptr], sharedWith: [] });
  }
  for (const s of out) s.sharedWith = out.filter((o) => o.ptr === s.ptr && o.id !== s.id).map((o) => o.id);
  return out;
}

function toys(): Tables["toys"] {
  const phase = (name: string, effect: number, k: number) => ({ name, flag: 0, attr: 0, resist: 0, status: 0, target: 1, min: 10 + k * 5, max: 20 + k * 5, timing: 4, kind: k === 2 ? 0xa0 : 0x10 * k, effect });
  const file = (n: number) => ({ asset: `toy/${n}`, legacyId: n, phases: [phase(`${TOY_NAMES[n % TOY_NAMES.length]} swing`, 1 + (n % 4), 0), phase("Follow-up", 4, 1), phase("ダミー", 0, 2)], dims: [64, 48, 32] });
  const roster = Array.from({ length: 72 }, (_, row) => ({
    row,
    name: `${TOY_NAMES[row % TOY_NAMES.length]}${row >= TOY_NAMES.length ? ` ${Math.floor(row / TOY_NAMES.length) + 1}` : ""}`,
    pp: 2 + (row % 8),
    hp: 20 + row,
    maxHp: 20 + row,
    rowByte: row,
    category: 6 + (row % 3),
    flags: 0,
    target: row % 2,
    fx: 0x80100000 + row * 0x40,
    desc: "A toy the Baby plays with.",
    nameRoom: 15,
    descRoom: 37,
    file: row % 9 === 8 ? null : file(row),
  }));
  return { roster, unlisted: [file(72)] };
}

function encounters(ids: readonly number[]): Tables["encounters"] {
  const pick = (n: number) => ids[n % ids.length];
  const zones = Array.from({ length: 244 }, (_, id) => {
    const filled = id >= 40 && id < 140;
    const pairs = Array.from({ length: 5 }, (_, k): [number, number] => (filled && k < 1 + (id % 4) ? [pick(id + k), k === 1 ? pick(id + 7) : 0] : [0, 0]));
    return { id, pairs, arena: 1 + (id % 8), flags: id % 12, area: filled ? 7 : 0, module: 4 };
  });
  const story = Array.from({ length: 64 }, (_, n) => {
    const id = 256 + n;
    const filled = n < 40;
    const formation: [number, number][] = [0, 1, 2].map((k) => (filled && k <= n % 3 ? [pick(n * 3 + k), 1] : [0, 0]));
    return { id, formation, arena: 1 + (n % 8), flags: 0, area: 7, module: 4, behaviour: null };
  });
  return {
    file: "sys/9",
    tableOffset: 0x1000,
    mirror: "sys/10",
    mirrorOffset: 0x1000,
    mirrorIdentical: true,
    species: Array.from({ length: 128 }, (_, id) => ({ id, group: [1, 2, 1, 2], level: id % 40 })),
    zones,
    story,
    scripted: [
      { map: 0x103, arena: 5, species: pick(3), area: 0 },
      { map: 0x11e, arena: 6, species: pick(9), area: 0 },
    ],
  };
}

function growth(): Tables["growth"] {
  const template = (name: string, over: Partial<TemplateFields>): TemplateFields => ({
    name, hp: 18, pp: 5, maxHp: 18, maxPp: 5, level: 1, spd: 5, atk: 6, def: 7, ppStat: 3, luck: 128, element: 0, affinity: 0, exp: 0, ...over,
  });
  const exp: number[] = [];
  let total = 0;
  let step = 15;
  for (let k = 1; k <= 99; k++) {
    total += step;
    exp.push(total);
    step = Math.min(32767, step + Math.trunc(step / 4));
  }
  return {
    templates: [template("Knight", {}), template("Baby", { hp: 12, maxHp: 12, atk: 4, def: 5, spd: 7, ppStat: 5 })],
    expStep: 15,
    expVerified: true,
    exp,
    levelUp: { picks: 3, cases: ["atk", "def", "spd", "pp", "atk", "def", "spd"], verified: true },
  };
}

function mockTables(): Tables {
  const enemies = Array.from({ length: 110 }, (_, i) => enemy(i + 2));
  const items = Array.from({ length: 215 }, (_, id) => item(id));
  const list = shops();
  return {
    enemies,
    items,
    // Codes 0 to 6 and 9 to 18 give their own item; the others are remapped.
    remap: Array.from({ length: 206 }, (_, code) => (code <= 6 || (code >= 9 && code <= 18) ? code : 17 + (code % 60))),
    toys: toys(),
    shops: { file: "ovr/2", tableOffset: 0x1de00, poolOffset: 0x1dd00, poolSize: 252, poolUsed: list.reduce((s, l, i) => (list.findIndex((o) => o.ptr === l.ptr) === i ? s + l.items.length + 1 : s), 0), shops: list },
    encounters: encounters(enemies.map((e) => e.id)),
    growth: growth(),
  };
}

/** The preview's tables: the same copy stands for the project and the retail disc. */
export const MOCK_DATA: Tables = mockTables();

/** The preview's enemy edits: enemy 17 with its HP base and slot B's chance changed. */
export const SEED_EDITS: EnemyEdits = new Map<number, Partial<EnemyFields>>([[17, { hpBase: 6, chanceB: 51 }]]);

/** The preview's start: the seeded edits saved over the retail copy, and one undo step that takes them back. */
export function previewStart(): { project: Tables; retail: Tables; drafts: Drafts } {
  const project: Tables = { ...MOCK_DATA, enemies: MOCK_DATA.enemies.map((e) => (SEED_EDITS.has(e.id) ? withEnemyFields(e, SEED_EDITS.get(e.id)!) : e)) };
  const undo = [...SEED_EDITS].map(([id, seed]) => {
    const retail = fieldsOf(MOCK_DATA.enemies.find((e) => e.id === id)!);
    return { key: enemyKey(id), fields: Object.fromEntries(Object.entries(seed).map(([f, after]) => [f, { before: retail[f as keyof EnemyFields], after }])) };
  });
  return { project, retail: MOCK_DATA, drafts: { ...emptyDrafts(), undo } };
}
