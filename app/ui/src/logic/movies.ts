// The Movies view's list: one row per group of movies over the same sectors.

export interface MovieRowLike {
  id: number;
  aliases: number[];
}

/** The movies that stand for their group: those whose aliases all have higher ids. */
export function movieRows<T extends MovieRowLike>(list: T[]): T[] {
  return list.filter((m) => m.aliases.every((a) => a > m.id));
}
