// The Audit Log screen: who saw or changed what, and when. Administrators only — the core
// answers everyone else with the refusal, which is all they see.
import { useEffect, useState } from 'preact/hooks';
import { saveFileSmart } from '../../shell/saveFile';
import { appAlert } from '../../presentation/dialogs';
import { auditLogView, exportAuditLog, logAction, NO_FILTERS, PAGE_ROWS, type AuditFilters, type AuditRow, type AuditView } from './auditApi';
import './audit.css';

const SEARCH_PAUSE_MS = 250;

export function AuditLogScreen() {
  const [filters, setFilters] = useState<AuditFilters>(NO_FILTERS);
  const [search, setSearch] = useState('');
  const [limit, setLimit] = useState(PAGE_ROWS);
  const [view, setView] = useState<AuditView | null>(null);
  const [refresh, setRefresh] = useState(0);
  const [exporting, setExporting] = useState(false);

  // Typing pauses briefly before the core filters a long log again.
  useEffect(() => {
    const t = setTimeout(() => setFilters((f) => (f.search === search ? f : { ...f, search })), SEARCH_PAUSE_MS);
    return () => clearTimeout(t);
  }, [search]);

  useEffect(() => {
    let current = true;
    auditLogView(filters, limit)
      .then((v) => current && setView(v))
      .catch((e: unknown) => current && setView(refusal(e instanceof Error ? e.message : String(e))));
    return () => {
      current = false;
    };
  }, [filters, limit, refresh]);

  const change = (patch: Partial<AuditFilters>) => {
    setFilters((f) => ({ ...f, ...patch }));
    setLimit(PAGE_ROWS);
  };
  const clear = () => {
    setSearch('');
    setFilters(NO_FILTERS);
    setLimit(PAGE_ROWS);
  };

  const exportCsv = async () => {
    setExporting(true);
    try {
      const file = await exportAuditLog(filters);
      if (!file.ok) return void appAlert(file.message ?? 'The audit log could not be exported.');
      if (await saveFileSmart(file.csv, file.fileName, 'text/csv;charset=utf-8')) {
        await logAction('view_audit_export', 'system', undefined, undefined, `${file.count} ${file.count === 1 ? 'entry' : 'entries'}`);
        setRefresh((n) => n + 1);
      }
    } catch (e) {
      void appAlert(`The audit log could not be exported: ${e instanceof Error ? e.message : String(e)}`);
    } finally {
      setExporting(false);
    }
  };

  if (!view) return <div class="audit-screen" aria-busy="true" />;
  if (!view.ok)
    return (
      <div class="audit-screen">
        <h1 class="screen-title">Audit Log</h1>
        <p class="card audit-refused">{view.message}</p>
      </div>
    );

  const remaining = view.shown - view.rows.length;
  return (
    <div class="audit-screen">
      <h1 class="screen-title">Audit Log</h1>
      <div class="audit-filters">
        <input
          type="search"
          class="input input-small audit-search"
          placeholder="Search client, person, action or details"
          value={search}
          onInput={(e) => setSearch((e.currentTarget as HTMLInputElement).value)}
        />
        <select class="input input-small" aria-label="Client" value={filters.clientId} onChange={(e) => change({ clientId: (e.currentTarget as HTMLSelectElement).value })}>
          <option value="">All clients</option>
          {view.clients.map((c) => (
            <option key={c.id} value={c.id}>
              {c.label}
            </option>
          ))}
        </select>
        <select class="input input-small" aria-label="Person" value={filters.userId} onChange={(e) => change({ userId: (e.currentTarget as HTMLSelectElement).value })}>
          <option value="">All people</option>
          {view.people.map((p) => (
            <option key={p.id} value={p.id}>
              {p.label}
            </option>
          ))}
        </select>
        <select class="input input-small" aria-label="Kind" value={filters.category} onChange={(e) => change({ category: (e.currentTarget as HTMLSelectElement).value })}>
          <option value="">All kinds</option>
          {view.categories.map((c) => (
            <option key={c.key} value={c.key}>
              {c.label}
            </option>
          ))}
        </select>
        <label>
          From <input class="input input-small" type="date" value={filters.from} onChange={(e) => change({ from: (e.currentTarget as HTMLInputElement).value })} />
        </label>
        <label>
          To <input class="input input-small" type="date" value={filters.to} onChange={(e) => change({ to: (e.currentTarget as HTMLInputElement).value })} />
        </label>
        <button type="button" class="btn btn-small" onClick={clear}>
          Clear
        </button>
        <button type="button" class="btn btn-primary btn-small audit-export" disabled={exporting} onClick={() => void exportCsv()}>
          ⬇ Export CSV
        </button>
      </div>
      <p class="audit-summary">{view.summary}</p>
      {view.empty ? (
        <p class="card audit-empty">{view.empty}</p>
      ) : (
        <div class="table-box">
        <table class="table audit-table">
          <thead>
            <tr>
              <th>When</th>
              <th>Who</th>
              <th>Action</th>
              <th>Client / record</th>
              <th>Information</th>
              <th>Details</th>
            </tr>
          </thead>
          <tbody>
            {view.rows.map((r) => (
              <Row key={r.id} row={r} />
            ))}
          </tbody>
        </table>
        </div>
      )}
      {remaining > 0 && (
        <button type="button" class="btn audit-more" onClick={() => setLimit((n) => n + PAGE_ROWS)}>
          {`Show ${Math.min(PAGE_ROWS, remaining)} more (${remaining} left)`}
        </button>
      )}
    </div>
  );
}

function Row({ row: r }: { row: AuditRow }) {
  const roleAndEmail = [r.userRole, r.userEmail].filter(Boolean).join(' · ');
  return (
    <tr class={r.deleted ? 'audit-deleted' : undefined}>
      <td class="audit-when">
        {r.date}
        <small>{r.time}</small>
      </td>
      <td>
        {r.userName || r.userEmail || '—'}
        {roleAndEmail && <small>{roleAndEmail}</small>}
      </td>
      <td>
        <span class={`tag audit-badge audit-${r.category}`}>{r.categoryLabel}</span>
        {r.label}
      </td>
      <td>
        {r.record}
        <small>{r.recordKind}</small>
      </td>
      <td>{r.infoType}</td>
      <td class="audit-details">{r.details}</td>
    </tr>
  );
}

function refusal(message: string): AuditView {
  return { ok: false, message, total: 0, shown: 0, summary: '', empty: '', rows: [], clients: [], people: [], categories: [] };
}
