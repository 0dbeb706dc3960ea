// How the signed-in user is named and pictured in account menus.

import { buildSettings } from '../generated/buildSettings';
import type { User } from '../api/accountTypes';

type Named = Pick<User, 'email' | 'full_name'>;

/**
 * The trimmed full name; else the e-mail before its last "@" (the whole e-mail when that "@" is missing
 * or comes first); else "当前用户".
 */
export function displayName(user: Named | null | undefined): string {
  const name = user?.full_name?.trim() ?? '';
  if (name !== '') return name;
  const email = user?.email ?? '';
  const at = email.lastIndexOf('@');
  const local = at > 0 ? email.slice(0, at) : email;
  return local !== '' ? local : '当前用户';
}

/** The letter of the initial-letter avatar: the e-mail's first letter, upper-cased, else the product's. */
export function avatarInitial(user: Pick<User, 'email'> | null | undefined): string {
  const first = [...(user?.email ?? '')][0] ?? [...buildSettings.productName][0] ?? 'V';
  return first.toUpperCase();
}
