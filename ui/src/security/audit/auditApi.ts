// The core's answers for the Audit Log screen.
import { invoke } from '../../bridge/invoke';

export interface AuditFilters {
  search: string;
  clientId: string;
  userId: string;
  category: string;
  from: string;
  to: string;
}

export const NO_FILTERS: AuditFilters = { search: '', clientId: '', userId: '', category: '', from: '', to: '' };

export interface AuditRow {
  id: string;
  date: string;
  time: string;
  userName: string;
  userRole: string;
  userEmail: string;
  category: string;
  categoryLabel: string;
  action: string;
  label: string;
  record: string;
  recordKind: string;
  deleted: boolean;
  infoType: string;
  details: string;
}

export interface AuditView {
  ok: boolean;
  message?: string;
  total: number;
  shown: number;
  summary: string;
  empty: string;
  rows: AuditRow[];
  clients: { id: string; label: string }[];
  people: { id: string; label: string }[];
  categories: { key: string; label: string }[];
}

export interface AuditExport {
  ok: boolean;
  message?: string;
  fileName: string;
  csv: string;
  count: number;
}

export const PAGE_ROWS = 150;

export function auditLogView(filters: AuditFilters, limit: number): Promise<AuditView> {
  return invoke<AuditView>('auditLogView', { ...filters, limit });
}

export function exportAuditLog(filters: AuditFilters): Promise<AuditExport> {
  return invoke<AuditExport>('exportAuditLog', { ...filters });
}

export function logAction(action: string, target?: string, targetId?: string, targetName?: string, details?: string): Promise<unknown> {
  return invoke('logAction', { action, target, targetId, targetName, details });
}
