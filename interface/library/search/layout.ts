// The launcher's tile layout: order and hidden platforms, changed only within a region.
import type { SmartSearchLayout } from '../../foundation/storage';
import { defaultPlatformOrder, type PlatformRegion, smartSearchPlatforms } from './platforms';

export const defaultLayout = (): SmartSearchLayout => ({ order: [...defaultPlatformOrder], hidden: [] });

const regionOf = (id: string): PlatformRegion | undefined =>
  smartSearchPlatforms.find((platform) => platform.id === id)?.region;

/** The ids of `region` in layout order. */
export const regionOrder = (layout: SmartSearchLayout, region: PlatformRegion): string[] =>
  layout.order.filter((id) => regionOf(id) === region);

/**
 * Swaps `id` with its neighbour of the same region (`step` -1 earlier, +1 later); the layout as it
 * was at the region's ends.
 */
export function moveWithinRegion(layout: SmartSearchLayout, id: string, step: -1 | 1): SmartSearchLayout {
  const region = regionOf(id);
  if (region === undefined) return layout;
  const peers = regionOrder(layout, region);
  const at = peers.indexOf(id);
  const neighbour = peers[at + step];
  if (at < 0 || neighbour === undefined) return layout;
  const order = layout.order.map((other) => (other === id ? neighbour : other === neighbour ? id : other));
  return { ...layout, order };
}

export function canMove(layout: SmartSearchLayout, id: string, step: -1 | 1): boolean {
  return moveWithinRegion(layout, id, step) !== layout;
}

/**
 * Drops `dragged` onto `target`: removed from the order and re-inserted at the target's index in the
 * shortened list, which puts it before the target. Only within one region.
 */
export function dropOnto(layout: SmartSearchLayout, dragged: string, target: string): SmartSearchLayout {
  if (dragged === target || regionOf(dragged) === undefined || regionOf(dragged) !== regionOf(target)) return layout;
  const order = layout.order.filter((id) => id !== dragged);
  order.splice(order.indexOf(target), 0, dragged);
  return { ...layout, order };
}

export function toggleHidden(layout: SmartSearchLayout, id: string): SmartSearchLayout {
  const hidden = layout.hidden.includes(id) ? layout.hidden.filter((other) => other !== id) : [...layout.hidden, id];
  return { ...layout, hidden };
}
