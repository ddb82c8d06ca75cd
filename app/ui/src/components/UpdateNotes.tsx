import type { NoteItem, Span } from "../logic/updates";
import { parseNotes } from "../logic/updates";

function Spans({ spans }: { spans: Span[] }) {
  return (
    <>
      {spans.map((s, i) =>
        s.kind === "bold" ? <strong key={i}>{s.text}</strong> : s.kind === "code" ? <code key={i}>{s.text}</code> : <span key={i}>{s.text}</span>,
      )}
    </>
  );
}

function Items({ items }: { items: NoteItem[] }) {
  return (
    <ul>
      {items.map((item, i) => (
        <li key={i}>
          <Spans spans={item.spans} />
          {item.items.length > 0 && <Items items={item.items} />}
        </li>
      ))}
    </ul>
  );
}

/** Release notes in their small Markdown: lists, nested items, headings, bold and code. */
export function UpdateNotes({ notes }: { notes: string }) {
  return (
    <div className="update-notes">
      {parseNotes(notes).map((block, i) =>
        block.kind === "list" ? (
          <Items key={i} items={block.items} />
        ) : (
          <p key={i} className={block.kind === "heading" ? "update-notes-heading" : undefined}>
            <Spans spans={block.spans} />
          </p>
        ),
      )}
    </div>
  );
}
