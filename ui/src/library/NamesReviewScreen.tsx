// "Review Words & Names": how each stored word is shown — which words are names with a capital
// letter, and the clinician's own display text. The core lists the words with the person's
// unsaved choices applied, so filters and previews always agree with what Save will store.
import { useEffect, useState } from 'preact/hooks';
import { showScreen } from '../shell/screens';
import { StatusLine } from '../shell/StatusLine';
import { errorText, useSubmit } from '../shell/useSubmit';
import { namesReviewList, saveNamesReview, type NameEdit, type NameFilter, type NameRow } from './libraryApi';
import './library.css';

const BACK_AFTER_MS = 900;
const TYPING_MS = 150;

const FILTERS: [NameFilter, string][] = [
  ['', 'All words'],
  ['capitalised', 'Capitalised'],
  ['uncapitalised', 'Not capitalised'],
  ['custom', 'Custom display text'],
  ['review', 'Needing review'],
];

export function NamesReviewScreen() {
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<NameFilter>('');
  const [edits, setEdits] = useState<Record<string, NameEdit>>({});
  const [list, setList] = useState<{ count: number; limit: number; rows: NameRow[] } | null>(null);
  const { busy, status, say, run } = useSubmit();

  useEffect(() => {
    let current = true;
    const timer = setTimeout(() => {
      namesReviewList(search, filter, edits)
        .then((l) => current && setList(l))
        .catch((e: unknown) => current && say(errorText(e)));
    }, TYPING_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [search, filter, edits]);

  const change = (row: NameRow, patch: Partial<NameEdit>) =>
    setEdits((e) => ({ ...e, [row.word]: { ...(e[row.word] ?? { capitalised: row.capitalised, custom: row.custom }), ...patch } }));

  const save = () =>
    run(async () => {
      const a = await saveNamesReview(edits);
      if (!a.ok) return say(a.message ?? 'The names could not be saved. Try again.');
      say(`Saved. ${a.changed ?? 0} picture display name(s) updated.`, true);
      setTimeout(() => showScreen('library'), BACK_AFTER_MS);
    });

  return (
    <div class="names-review">
      <h1 class="screen-title">Review Words &amp; Names</h1>
      <p class="screen-subtitle muted">Choose which words are names with a capital letter, and how any word is shown.</p>
      <div class="library-filters">
        <input class="input" type="search" aria-label="Search words" placeholder="Search a word…" value={search} onInput={(e) => setSearch(e.currentTarget.value)} />
        <select class="input" aria-label="Show" value={filter} onChange={(e) => setFilter(e.currentTarget.value as NameFilter)}>
          {FILTERS.map(([v, label]) => (
            <option value={v} key={v}>
              {label}
            </option>
          ))}
        </select>
        <span class="names-count">{list ? `${list.count} word(s)` : ''}</span>
      </div>
      {list && list.count === 0 && <p class="empty-state library-empty">No words match.</p>}
      {list && list.rows.length > 0 && (
        <div class="table-box">
        <table class="table names-table">
          <thead>
            <tr>
              <th>Capital</th>
              <th>Word</th>
              <th>IPA</th>
              <th>Sounds</th>
              <th>Shown as</th>
              <th>Own display text</th>
            </tr>
          </thead>
          <tbody>
            {list.rows.map((row) => (
              <tr key={row.word} data-word={row.word}>
                <td>
                  <label class="names-cap">
                    <input
                      type="checkbox"
                      class="check-box"
                      aria-label={`Capitalise ${row.word}`}
                      checked={row.builtIn || (edits[row.word]?.capitalised ?? row.capitalised)}
                      disabled={row.builtIn}
                      onChange={(e) => change(row, { capitalised: e.currentTarget.checked })}
                    />
                    {row.builtIn && <span class="names-builtin">built-in</span>}
                  </label>
                </td>
                <td>
                  {row.word}
                  {row.needsReview && <span class="library-review">review</span>}
                </td>
                <td>{row.ipa && `/${row.ipa}/`}</td>
                <td>{row.tags}</td>
                <td class="names-preview">{row.preview}</td>
                <td>
                  <input
                    class="input input-small"
                    aria-label={`Display text for ${row.word}`}
                    value={edits[row.word]?.custom ?? row.custom}
                    onInput={(e) => change(row, { custom: e.currentTarget.value })}
                  />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        </div>
      )}
      {list && list.count > list.limit && (
        <p class="library-more">
          Showing first {list.limit} of {list.count}. Use search to narrow down.
        </p>
      )}
      <StatusLine status={status} />
      <div class="form-actions">
        <button type="button" class="btn" disabled={busy} onClick={() => showScreen('library')}>
          ← Back to Library
        </button>
        <button type="button" class="btn btn-primary" disabled={busy || Object.keys(edits).length === 0} onClick={() => void save()}>
          💾 Save
        </button>
      </div>
    </div>
  );
}
