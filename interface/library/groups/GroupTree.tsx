// The library's group tree in the workspace sidebar: favourites entry, the groups with their subtree
// counts, and creating, renaming, deleting and moving groups, plus dropping papers onto a group.
import {
  type DragEvent,
  type MouseEvent,
  type ReactNode,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
} from 'react';
import { api } from '../../foundation/api';
import { readExpandedGroups, readLocal, storageKeys, writeLocal } from '../../foundation/storage';
import { ConfirmDialog, Icon, type IconName } from '../../foundation/widgets';
import { type Group, isPositiveId } from '../records';
import { useWorkspace } from '../workspace/context';
import { ActionMenu, type ActionMenuItem } from './ActionMenu';
import { messageOf, useFeedbackLine } from '../feedback';
import { NameInput } from './NameInput';
import {
  allowedDropMode,
  ancestorsOf,
  childrenMap,
  childrenOf,
  type DropMode,
  dropModeAt,
  dropMoveParameters,
  isSelfOrDescendant,
  subtreeCounts,
  visibleRoots,
} from './tree';
import { useGroupMove } from './useGroupMove';
import './groupTree.css';

/** Drag data type of a group being moved; the value is the group id in decimal. */
export const groupDragType = 'application/x-vellumora-group-id';
/** Drag data type of a paper dragged out of the paper list; the value is the paper id. */
export const paperDragType = 'text/paper-id';

const createFailedMessage = '创建分组失败，请重试';
const renameFailedMessage = '重命名失败，请重试';
const deleteFailedMessage = '删除失败，请重试';
const movePaperFailedMessage = '移动文献失败，请重试';
const deleteDetail = '文件夹、子文件夹以及其中的全部文献都会被永久删除。';

type Editing = { kind: 'create'; parentId: number | null } | { kind: 'rename'; id: number };

interface Deleting {
  group: Group;
  busy: boolean;
  error: string | null;
}

interface DropTarget {
  id: number;
  mode: DropMode;
}

const hasType = (event: DragEvent, type: string) => Array.from(event.dataTransfer?.types ?? []).includes(type);

function positiveIdFrom(text: string | undefined): number | null {
  if (text === undefined || !/^[1-9]\d*$/.test(text.trim())) return null;
  const id = Number(text.trim());
  return isPositiveId(id) ? id : null;
}

/** Ids the service reports as deleted; without a usable answer, the group and everything below it. */
function deletedIds(answer: unknown, groups: readonly Group[], id: number): Set<number> {
  const reported = (answer as { deleted?: unknown } | null)?.deleted;
  if (Array.isArray(reported)) return new Set(reported.filter(isPositiveId));
  return new Set(groups.filter((group) => isSelfOrDescendant(groups, group.id, id)).map((group) => group.id));
}

function useExpandedGroups() {
  const [expanded, setExpanded] = useState(() => readExpandedGroups(readLocal(storageKeys.expandedGroups)));
  const expandedRef = useRef(expanded);

  const commit = useCallback((next: Set<number>) => {
    expandedRef.current = next;
    setExpanded(next);
    writeLocal(storageKeys.expandedGroups, JSON.stringify([...next]));
  }, []);
  const add = useCallback(
    (ids: readonly number[]) => {
      if (ids.every((id) => expandedRef.current.has(id))) return;
      commit(new Set([...expandedRef.current, ...ids]));
    },
    [commit],
  );
  const toggle = useCallback(
    (id: number) => {
      const next = new Set(expandedRef.current);
      if (!next.delete(id)) next.add(id);
      commit(next);
    },
    [commit],
  );
  return { expanded, add, toggle };
}

export function GroupTree() {
  const { groups, favoriteCount, reloadGroups, view, setView, bumpData } = useWorkspace();
  const feedback = useFeedbackLine();
  const { expanded, add: expand, toggle } = useExpandedGroups();
  const expandOne = useCallback((id: number) => expand([id]), [expand]);
  const { shown, moving, movingRef, move } = useGroupMove({
    groups,
    reloadGroups,
    expand: expandOne,
    show: feedback.show,
    clear: feedback.clear,
  });

  const [menuFor, setMenuFor] = useState<number | null>(null);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [deleting, setDeleting] = useState<Deleting | null>(null);
  const [dragging, setDragging] = useState<number | null>(null);
  const [dropTarget, setDropTarget] = useState<DropTarget | null>(null);
  const [paperTarget, setPaperTarget] = useState<number | null>(null);
  const [rootTarget, setRootTarget] = useState(false);
  const draggingRef = useRef<number | null>(null);
  const handlePressed = useRef<number | null>(null);
  const menuAnchor = useRef<HTMLButtonElement | null>(null);
  const viewRef = useRef(view);
  viewRef.current = view;

  const { map, counts, roots } = useMemo(() => {
    const children = childrenMap(shown);
    const subtree = subtreeCounts(shown);
    return { map: children, counts: subtree, roots: visibleRoots(shown, children, subtree) };
  }, [shown]);

  const currentGroupId = view.kind === 'group' ? view.groupId : null;
  useEffect(() => {
    if (currentGroupId !== null) expand(ancestorsOf(shown, currentGroupId));
  }, [currentGroupId, shown, expand]);

  const endDrag = useCallback(() => {
    draggingRef.current = null;
    handlePressed.current = null;
    setDragging(null);
    setDropTarget(null);
    setRootTarget(false);
  }, []);

  // The source row may be re-rendered elsewhere by the optimistic list and miss its own dragend.
  useEffect(() => {
    if (dragging === null) return;
    window.addEventListener('dragend', endDrag, true);
    return () => window.removeEventListener('dragend', endDrag, true);
  }, [dragging, endDrag]);

  const select = (group: Group) => {
    setMenuFor(null);
    setView({ kind: 'group', groupId: group.id });
  };

  // --- Creating, renaming, deleting -------------------------------------------------------------------

  const startCreate = (parentId: number | null) => {
    setMenuFor(null);
    if (parentId !== null) expand([parentId]);
    setEditing({ kind: 'create', parentId });
  };

  const commitCreate = async (parentId: number | null, typed: string) => {
    const name = typed.trim();
    if (name === '') {
      setEditing(null);
      return;
    }
    let answer: unknown;
    try {
      answer = await api.createGroup(name, parentId);
    } catch (error) {
      feedback.show(messageOf(error, createFailedMessage), 'error');
      return;
    }
    try {
      await reloadGroups();
    } catch {
      // The group exists; the list catches up with the next reload. Keeping the row open would invite
      // creating it twice.
    }
    setEditing(null);
    const id = (answer as { id?: unknown } | null)?.id;
    if (isPositiveId(id)) setView({ kind: 'group', groupId: id });
  };

  const commitRename = async (group: Group, typed: string) => {
    const name = typed.trim();
    if (name === '' || name === group.name) {
      setEditing(null);
      return;
    }
    try {
      await api.renameGroup(group.id, name);
    } catch (error) {
      feedback.show(messageOf(error, renameFailedMessage), 'error');
      return;
    }
    try {
      await reloadGroups();
    } catch {
      // Renamed on the service; the list catches up with the next reload.
    }
    setEditing(null);
  };

  const startRename = (group: Group) => {
    if (group.is_system) return;
    setMenuFor(null);
    setEditing({ kind: 'rename', id: group.id });
  };

  const confirmDelete = async () => {
    if (deleting === null || deleting.busy) return;
    const { group } = deleting;
    setDeleting({ group, busy: true, error: null });
    let removed: Set<number>;
    try {
      removed = deletedIds(await api.deleteGroup(group.id), shown, group.id);
    } catch (error) {
      setDeleting({ group, busy: false, error: messageOf(error, deleteFailedMessage) });
      return;
    }
    let list: Group[];
    try {
      list = await reloadGroups();
    } catch {
      list = shown.filter((item) => !removed.has(item.id));
    }
    const current = viewRef.current;
    if (current.kind === 'group' && removed.has(current.groupId)) {
      const first = list[0];
      setView(first === undefined ? { kind: 'tool', tool: 'history' } : { kind: 'group', groupId: first.id });
    }
    setDeleting(null);
  };

  const menuItems = (group: Group): ActionMenuItem[] => {
    const items: ActionMenuItem[] = [{ label: '新建子分组', onSelect: () => startCreate(group.id) }];
    if (!group.is_system) {
      items.push({ label: '重命名', onSelect: () => startRename(group) });
      items.push({ label: '删除', danger: true, onSelect: () => setDeleting({ group, busy: false, error: null }) });
    }
    return items;
  };

  // --- Dragging groups and dropping papers ------------------------------------------------------------

  const canDrag = (group: Group) =>
    !group.is_system && !moving && !(editing?.kind === 'rename' && editing.id === group.id);

  const onRowPointerDown = (event: MouseEvent, group: Group) => {
    const onHandle = event.target instanceof Element && event.target.closest('.gt-handle') !== null;
    handlePressed.current = onHandle ? group.id : null;
  };

  const onDragStart = (event: DragEvent, group: Group) => {
    const fromHandle = handlePressed.current === group.id;
    handlePressed.current = null;
    if (!fromHandle || !canDrag(group) || movingRef.current) {
      event.preventDefault();
      return;
    }
    event.stopPropagation();
    if (event.dataTransfer) {
      event.dataTransfer.setData(groupDragType, String(group.id));
      event.dataTransfer.effectAllowed = 'move';
    }
    draggingRef.current = group.id;
    setMenuFor(null);
    setDragging(group.id);
  };

  const modeAt = (event: DragEvent, target: Group, draggedId: number): DropMode | null => {
    const row = event.currentTarget.getBoundingClientRect();
    return allowedDropMode(shown, draggedId, target, dropModeAt(event.clientY, row.top, row.height));
  };

  const onDragOver = (event: DragEvent, group: Group) => {
    const draggedId = draggingRef.current;
    if (draggedId !== null && hasType(event, groupDragType)) {
      const mode = movingRef.current ? null : modeAt(event, group, draggedId);
      if (mode === null) {
        setDropTarget((current) => (current?.id === group.id ? null : current));
        return;
      }
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'move';
      setDropTarget((current) =>
        current?.id === group.id && current.mode === mode ? current : { id: group.id, mode },
      );
    } else if (hasType(event, paperDragType)) {
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'move';
      setPaperTarget(group.id);
    }
  };

  const onDragLeave = (event: DragEvent, group: Group) => {
    if (event.relatedTarget instanceof Node && event.currentTarget.contains(event.relatedTarget)) return;
    setDropTarget((current) => (current?.id === group.id ? null : current));
    setPaperTarget((current) => (current === group.id ? null : current));
  };

  const dropPaper = async (paperId: number, group: Group) => {
    try {
      await api.movePaper(paperId, group.id);
    } catch (error) {
      feedback.show(messageOf(error, movePaperFailedMessage), 'error');
      return;
    }
    bumpData();
    try {
      await reloadGroups();
    } catch {
      // The counts catch up with the next reload.
    }
  };

  const draggedGroupOf = (event: DragEvent): Group | null => {
    const id = positiveIdFrom(event.dataTransfer?.getData(groupDragType)) ?? draggingRef.current;
    return shown.find((group) => group.id === id) ?? null;
  };

  const onDrop = (event: DragEvent, group: Group) => {
    setPaperTarget(null);
    if (draggingRef.current !== null || hasType(event, groupDragType)) {
      event.preventDefault();
      const dragged = draggedGroupOf(event);
      const mode = dragged === null ? null : modeAt(event, group, dragged.id);
      endDrag();
      if (dragged === null || mode === null || movingRef.current) return;
      const target = dropMoveParameters(shown, dragged.id, group, mode);
      if (target !== null) void move(dragged, target);
      return;
    }
    const paperId = positiveIdFrom(event.dataTransfer?.getData(paperDragType));
    if (paperId === null) return;
    event.preventDefault();
    void dropPaper(paperId, group);
  };

  const onRootDragOver = (event: DragEvent) => {
    if (draggingRef.current === null || movingRef.current) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'move';
    setRootTarget(true);
  };

  const onRootDrop = (event: DragEvent) => {
    event.preventDefault();
    const dragged = draggedGroupOf(event);
    endDrag();
    if (dragged === null || movingRef.current) return;
    const target = dropMoveParameters(shown, dragged.id, null, 'inside');
    if (target !== null) void move(dragged, target);
  };

  // --- Rendering ----------------------------------------------------------------------------------------

  const createRow = (parentId: number | null, depth: number): ReactNode =>
    editing?.kind === 'create' && editing.parentId === parentId ? (
      <li className="gt-item">
        <div className="gt-row gt-row-editing" style={{ paddingLeft: 6 + 14 * depth }}>
          <span className="gt-handle gt-handle-spacer" aria-hidden="true" />
          <span className="gt-toggle-spacer" aria-hidden="true" />
          <Icon name="folder" className="gt-icon" />
          <NameInput
            placeholder={parentId === null ? '分组名称' : '子分组名称'}
            label={parentId === null ? '分组名称' : '子分组名称'}
            onCommit={(typed) => commitCreate(parentId, typed)}
            onCancel={() => setEditing(null)}
          />
        </div>
      </li>
    ) : null;

  const renderGroup = (group: Group, depth: number, visited: Set<number>): ReactNode => {
    if (visited.has(group.id)) return null;
    visited.add(group.id);
    const children = childrenOf(map, group.id).filter((child) => !visited.has(child.id));
    const hasChildren = children.length > 0;
    const open = expanded.has(group.id);
    const selected = currentGroupId === group.id;
    const renaming = editing?.kind === 'rename' && editing.id === group.id;
    const creatingHere = editing?.kind === 'create' && editing.parentId === group.id;
    const marker = dropTarget?.id === group.id ? dropTarget.mode : null;
    const icon: IconName = group.is_system ? 'inbox' : open && hasChildren ? 'folderOpen' : 'folder';
    const rowClass = [
      'gt-row',
      selected && 'gt-row-selected',
      dragging === group.id && 'gt-row-dragging',
      marker !== null && `gt-drop-${marker}`,
      paperTarget === group.id && 'gt-paper-target',
    ]
      .filter(Boolean)
      .join(' ');
    const name = (
      <span
        className="gt-name"
        data-no-localize={group.is_system ? undefined : ''}
        onDoubleClick={(event) => {
          event.stopPropagation();
          startRename(group);
        }}
      >
        {group.name}
      </span>
    );

    return (
      <li key={group.id} className="gt-item">
        <div
          className={rowClass}
          style={{ paddingLeft: 6 + 14 * depth }}
          data-group-id={group.id}
          draggable={canDrag(group)}
          onClick={() => {
            if (!renaming) select(group);
          }}
          onPointerDown={(event) => onRowPointerDown(event, group)}
          onMouseDown={(event) => onRowPointerDown(event, group)}
          onDragStart={(event) => onDragStart(event, group)}
          onDragOver={(event) => onDragOver(event, group)}
          onDragLeave={(event) => onDragLeave(event, group)}
          onDrop={(event) => onDrop(event, group)}
          onDragEnd={endDrag}
        >
          <span className={group.is_system ? 'gt-handle gt-handle-inert' : 'gt-handle'} aria-hidden="true">
            <Icon name="grip" size={14} />
          </span>
          {hasChildren ? (
            <button
              type="button"
              className="gt-toggle"
              aria-expanded={open}
              aria-label={open ? '收起' : '展开'}
              onClick={(event) => {
                event.stopPropagation();
                toggle(group.id);
              }}
            >
              <Icon name={open ? 'chevronDown' : 'chevronRight'} size={14} />
            </button>
          ) : (
            <span className="gt-toggle-spacer" aria-hidden="true" />
          )}
          {renaming ? (
            <span className="gt-select">
              <Icon name={icon} className="gt-icon" />
              <NameInput
                initial={group.name}
                label="重命名"
                onCommit={(typed) => commitRename(group, typed)}
                onCancel={() => setEditing(null)}
              />
            </span>
          ) : (
            <button type="button" className="gt-select" aria-current={selected ? 'true' : undefined}>
              <Icon name={icon} className="gt-icon" />
              {name}
              <span className="gt-count">{counts.get(group.id) ?? 0}</span>
            </button>
          )}
          {marker === 'inside' && <span className="gt-drop-label">放入此分组</span>}
          <button
            type="button"
            className="gt-more"
            aria-label="更多操作"
            aria-haspopup="menu"
            aria-expanded={menuFor === group.id}
            onClick={(event) => {
              event.stopPropagation();
              menuAnchor.current = event.currentTarget;
              setMenuFor((current) => (current === group.id ? null : group.id));
            }}
          >
            <Icon name="more" size={16} />
          </button>
          {menuFor === group.id && (
            <ActionMenu
              items={menuItems(group)}
              anchor={menuAnchor}
              onClose={() => setMenuFor(null)}
            />
          )}
        </div>
        {((open && hasChildren) || creatingHere) && (
          <ul className="gt-children" role="group">
            {open && children.map((child) => renderGroup(child, depth + 1, visited))}
            {createRow(group.id, depth + 1)}
          </ul>
        )}
      </li>
    );
  };

  const visited = new Set<number>();
  const line = feedback.line;

  return (
    <nav className="gt-tree" aria-label="资料库">
      <button
        type="button"
        className={view.kind === 'favorites' ? 'gt-favorites gt-row-selected' : 'gt-favorites'}
        aria-current={view.kind === 'favorites' ? 'true' : undefined}
        onClick={() => {
          setMenuFor(null);
          setView({ kind: 'favorites' });
        }}
      >
        <Icon name="star" className="gt-icon" />
        <span className="gt-favorites-label">我的收藏</span>
        <span className="gt-count">{favoriteCount}</span>
      </button>
      <div className="gt-head">
        <span className="gt-head-title">资料库</span>
        <button type="button" className="gt-new" onClick={() => startCreate(null)}>
          <Icon name="plus" size={14} />
          新建分组
        </button>
      </div>
      <ul className="gt-list">
        {roots.map((group) => renderGroup(group, 0, visited))}
        {createRow(null, 0)}
      </ul>
      {dragging !== null && (
        <div
          className={rootTarget ? 'gt-root-zone gt-root-zone-active' : 'gt-root-zone'}
          onDragOver={onRootDragOver}
          onDragLeave={() => setRootTarget(false)}
          onDrop={onRootDrop}
        >
          移到资料库顶层
        </div>
      )}
      <div className="gt-feedback-area" role="status" aria-live="polite">
        {line !== null && <p className={`gt-feedback gt-feedback-${line.tone}`}>{line.text}</p>}
      </div>
      {deleting !== null && (
        <ConfirmDialog
          title="删除这个文件夹？"
          description={<span data-no-localize="">「{deleting.group.name}」</span>}
          detail={deleting.error ?? deleteDetail}
          detailIsError={deleting.error !== null}
          confirmLabel="确认删除"
          busyLabel="处理中…"
          busy={deleting.busy}
          danger
          onCancel={() => {
            if (!deleting.busy) setDeleting(null);
          }}
          onConfirm={() => void confirmDelete()}
        />
      )}
    </nav>
  );
}
