// Workspaces as the signed-in person works with them: switching, new workspaces, the
// Organization form, a second administrator, deleting a workspace, and temporary coverage.
import { invoke } from '../bridge/invoke';
import type { Credentials } from '../security/CredentialsSheet';
import type { Reply } from './setupApi';

export interface Organization {
  name: string;
  email: string;
  phone: string;
  backupDelegatorId: string | null;
}

export interface Choice {
  id: string;
  label: string;
}

export interface CoverageGrant {
  id: string;
  client: string;
  professional: string;
  expiresAt: string;
  reason: string;
}

export type CoverageView =
  | { ok: true; clients: Choice[]; professionals: Choice[]; grants: CoverageGrant[] }
  | { ok: false; message: string };

export type Expiry = 'today' | '24h' | '48h' | 'week';

export const switchWorkspace = (id: string) => invoke<Reply>('switchWorkspace', { id });
export const createWorkspace = (name: string) => invoke<Reply>('createWorkspace', { name });

export const getOrganization = () =>
  invoke<{ ok: true; organization: Organization; delegatorOptions: Choice[] } | { ok: false; message: string }>('getOrganization');
export const saveOrganization = (o: Organization) =>
  invoke<Reply & { next?: 'professionals'; note?: string }>('saveOrganization', { ...o, backupDelegatorId: o.backupDelegatorId ?? '' });

export const createSecondAdmin = (f: { name: string; email: string; password: string; confirm: string }) =>
  invoke<Reply & { credentials?: Credentials }>('createSecondAdmin', f);

export const deleteWorkspace = (f: { erase: string; password: string; confirm: string; checkOnly?: boolean }) =>
  invoke<Reply & { reload?: boolean }>('deleteWorkspace', f);

export const listTemporaryAccess = () => invoke<CoverageView>('listTemporaryAccess');
export const grantTemporaryAccess = (g: { childId: string; professionalId: string; expiry: Expiry; reason: string }) =>
  invoke<Reply>('grantTemporaryAccess', g);
export const revokeTemporaryAccess = (id: string) => invoke<Reply>('revokeTemporaryAccess', { id });
