// Local settings: the key table, the safe store helpers and the reading rules of every key.
export * from './keys';
export * from './readers';
export * from './safeStorage';
