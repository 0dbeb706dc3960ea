// The literature search launcher: one query, a tile per outside database; a tile opens that
// database's search page in the system browser (desktop) or a new tab (web). Tiles can be reordered
// within their region and hidden; the layout is remembered.
import { type DragEvent, useEffect, useRef, useState } from 'react';
import { openExternal } from '../../foundation/platform/openExternal';
import { readLocal, readSmartSearchLayout, type SmartSearchLayout, storageKeys, writeLocal } from '../../foundation/storage';
import { Icon } from '../../foundation/widgets';
import { canMove, defaultLayout, dropOnto, moveWithinRegion, regionOrder, toggleHidden } from './layout';
import {
  copiesQuery,
  defaultPlatformOrder,
  platformAddress,
  type PlatformRegion,
  type SmartSearchPlatform,
  smartSearchPlatforms,
} from './platforms';
import './search.css';

export const openFailedMessage = '搜索页面未能打开，请重试。';
export const copiedCaption = '已复制关键词，请粘贴到检索框';
const maxQueryLength = 300;
const copiedMillis = 2500;

const sections: readonly { region: PlatformRegion; title: string }[] = [
  { region: 'zh', title: '中文文献平台' },
  { region: 'intl', title: '外文文献平台' },
];

const platformById = new Map(smartSearchPlatforms.map((platform) => [platform.id, platform]));

function loadLayout(): SmartSearchLayout {
  return readSmartSearchLayout(readLocal(storageKeys.smartSearchLayout), defaultPlatformOrder);
}

export function LiteratureSearch() {
  const [query, setQuery] = useState('');
  const [layout, setLayoutState] = useState<SmartSearchLayout>(loadLayout);
  const [editing, setEditing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [copiedId, setCopiedId] = useState<string | null>(null);
  const [dragged, setDragged] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const copiedTimer = useRef<number | undefined>(undefined);

  useEffect(() => {
    input.current?.focus();
    return () => window.clearTimeout(copiedTimer.current);
  }, []);

  const setLayout = (next: SmartSearchLayout) => {
    if (next === layout) return;
    setLayoutState(next);
    writeLocal(storageKeys.smartSearchLayout, JSON.stringify(next));
  };

  const trimmed = query.trim();
  const hasQuery = trimmed !== '';

  const open = async (platform: SmartSearchPlatform) => {
    setError(null);
    if (hasQuery && copiesQuery(platform)) {
      try {
        await navigator.clipboard.writeText(trimmed);
        setCopiedId(platform.id);
        window.clearTimeout(copiedTimer.current);
        copiedTimer.current = window.setTimeout(() => setCopiedId(null), copiedMillis);
      } catch {
        // Copying is a convenience: the page opens all the same.
      }
    }
    try {
      await openExternal(platformAddress(platform, trimmed));
    } catch {
      setError(openFailedMessage);
    }
  };

  const onDrop = (event: DragEvent, target: string) => {
    event.preventDefault();
    if (dragged !== null) setLayout(dropOnto(layout, dragged, target));
    setDragged(null);
  };

  const visibleSections = sections
    .map(({ region, title }) => ({
      region,
      title,
      ids: regionOrder(layout, region).filter((id) => editing || !layout.hidden.includes(id)),
    }))
    .filter((section) => section.ids.length > 0);

  const help = editing
    ? '拖动卡片调整顺序，点击眼睛图标隐藏或显示'
    : hasQuery
      ? '点击平台，即在该平台搜索上面的关键词'
      : '先输入关键词，再点击平台搜索；未输入时点击打开平台首页';

  return (
    <section className="ls-view" aria-labelledby="ls-title">
      <header className="ls-header">
        <h2 id="ls-title">文献搜索</h2>
        <p>输入关键词，点击平台即在该平台检索</p>
      </header>

      <form className="ls-query" role="search" onSubmit={(event) => event.preventDefault()}>
        <Icon name="search" size={18} />
        <input
          ref={input}
          type="search"
          value={query}
          maxLength={maxQueryLength}
          placeholder="输入论文标题、关键词、作者或 DOI"
          aria-label="搜索关键词"
          onChange={(event) => setQuery(event.target.value)}
        />
        {query !== '' && (
          <button
            type="button"
            className="vm-button ls-clear"
            onClick={() => {
              setQuery('');
              input.current?.focus();
            }}
          >
            清空
          </button>
        )}
      </form>

      <div className="ls-toolbar">
        <p className="ls-help">{help}</p>
        {editing && (
          <button type="button" className="vm-button" onClick={() => setLayout(defaultLayout())}>
            恢复默认
          </button>
        )}
        <button type="button" className="vm-button" aria-pressed={editing} onClick={() => setEditing((on) => !on)}>
          {editing ? '完成' : '自定义'}
        </button>
      </div>

      {error !== null && (
        <p className="ls-error" role="alert">
          {error}
        </p>
      )}

      {visibleSections.length === 0 && <p className="ls-empty">所有平台都已隐藏，点击“自定义”重新显示。</p>}

      {visibleSections.map((section) => (
        <section key={section.region} className="ls-section" aria-label={section.title}>
          <h3>{section.title}</h3>
          <ul className="ls-tiles">
            {section.ids.map((id) => {
              const platform = platformById.get(id);
              if (platform === undefined) return null;
              const hidden = layout.hidden.includes(id);
              return (
                <li
                  key={id}
                  className={`ls-tile${hidden ? ' is-hidden' : ''}${dragged === id ? ' is-dragged' : ''}`}
                  data-platform={id}
                  draggable={editing}
                  onDragStart={(event) => {
                    event.dataTransfer.effectAllowed = 'move';
                    event.dataTransfer.setData('text/plain', id);
                    setDragged(id);
                  }}
                  onDragEnd={() => setDragged(null)}
                  onDragOver={(event) => {
                    if (editing && dragged !== null) event.preventDefault();
                  }}
                  onDrop={(event) => onDrop(event, id)}
                >
                  <PlatformTile
                    platform={platform}
                    editing={editing}
                    hasQuery={hasQuery}
                    copied={copiedId === id}
                    onOpen={() => void open(platform)}
                  />
                  {editing && (
                    <div className="ls-tile-tools">
                      <span className="ls-grip" aria-hidden="true">
                        <Icon name="grip" size={14} />
                      </span>
                      <button
                        type="button"
                        className="vm-icon-button"
                        aria-label="前移"
                        title="前移"
                        disabled={!canMove(layout, id, -1)}
                        onClick={() => setLayout(moveWithinRegion(layout, id, -1))}
                      >
                        <Icon name="chevronLeft" size={14} />
                      </button>
                      <button
                        type="button"
                        className="vm-icon-button"
                        aria-label="后移"
                        title="后移"
                        disabled={!canMove(layout, id, 1)}
                        onClick={() => setLayout(moveWithinRegion(layout, id, 1))}
                      >
                        <Icon name="chevronRight" size={14} />
                      </button>
                      <button
                        type="button"
                        className="vm-icon-button"
                        aria-label={hidden ? '显示' : '隐藏'}
                        title={hidden ? '显示' : '隐藏'}
                        aria-pressed={hidden}
                        onClick={() => setLayout(toggleHidden(layout, id))}
                      >
                        <Icon name="eye" size={14} />
                      </button>
                    </div>
                  )}
                </li>
              );
            })}
          </ul>
        </section>
      ))}
    </section>
  );
}

interface PlatformTileProps {
  platform: SmartSearchPlatform;
  editing: boolean;
  hasQuery: boolean;
  copied: boolean;
  onOpen: () => void;
}

function PlatformTile({ platform, editing, hasQuery, copied, onOpen }: PlatformTileProps) {
  const [iconFailed, setIconFailed] = useState(false);
  return (
    <button
      type="button"
      className="ls-tile-main"
      title={hasQuery ? `在 ${platform.name} 中搜索` : `打开 ${platform.name}`}
      disabled={editing}
      onClick={onOpen}
    >
      <span className="ls-icon" aria-hidden="true">
        {iconFailed ? (
          <span className="ls-icon-letter">{platform.name.charAt(0)}</span>
        ) : (
          <img src={`${import.meta.env.BASE_URL}platform-icons/${platform.icon}`} alt="" onError={() => setIconFailed(true)} />
        )}
      </span>
      <span className="ls-tile-text">
        <span className="ls-name">{platform.name}</span>
        <span className="ls-domain">{copied ? copiedCaption : <span data-no-localize="">{platform.domain}</span>}</span>
      </span>
      {hasQuery ? <span className="ls-badge">搜索</span> : <Icon name="externalLink" size={14} />}
    </button>
  );
}
