// The drawer of the paper's conversations: start a new one, open one, delete one (after a check that
// its answer is not still running, and a confirmation).
import { type KeyboardEvent, useEffect, useRef, useState } from 'react';
import { ConfirmDialog, focusables, Icon, trapTab } from '../../foundation/widgets';
import { shortStamp } from './chatRules';
import type { ChatConversation } from './chatTypes';

export interface ChatHistoryDrawerProps {
  conversations: ChatConversation[];
  openId: string | null;
  onOpen: (conversation: ChatConversation) => void;
  onNew: () => void;
  onClose: () => void;
  /** Why a conversation may not be deleted now, or null. */
  deleteRefusal: (conversation: ChatConversation) => Promise<string | null>;
  /** Deletes; gives the failure text or null. */
  remove: (conversation: ChatConversation) => Promise<string | null>;
}

const titleOf = (conversation: ChatConversation) => conversation.title.trim() || '新的对话';

export function ChatHistoryDrawer({ conversations, openId, onOpen, onNew, onClose, deleteRefusal, remove }: ChatHistoryDrawerProps) {
  const [busy, setBusy] = useState(false);
  const [confirming, setConfirming] = useState<ChatConversation | null>(null);
  const [error, setError] = useState('');
  const [confirmError, setConfirmError] = useState('');
  const drawer = useRef<HTMLDivElement>(null);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    focusables(drawer.current ?? document.body)[0]?.focus();
    return () => {
      alive.current = false;
      if (opener?.isConnected) opener.focus();
    };
  }, []);

  const askDelete = async (conversation: ChatConversation) => {
    if (busy) return;
    setError('');
    if (conversation.id === openId) {
      setBusy(true);
      const refusal = await deleteRefusal(conversation);
      if (!alive.current) return;
      setBusy(false);
      if (refusal !== null) {
        setError(refusal);
        return;
      }
    }
    setConfirmError('');
    setConfirming(conversation);
  };

  const confirmDelete = async () => {
    if (confirming === null || busy) return;
    setBusy(true);
    const failure = (await deleteRefusal(confirming)) ?? (await remove(confirming));
    if (!alive.current) return;
    setBusy(false);
    if (failure !== null) setConfirmError(failure);
    else setConfirming(null);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape' && confirming === null) {
      event.preventDefault();
      onClose();
    } else if (event.key === 'Tab' && drawer.current !== null && confirming === null) {
      trapTab(event, drawer.current);
    }
  };

  return (
    <div ref={drawer} className="chat-drawer" role="dialog" aria-modal="true" aria-labelledby="chat-drawer-title" onKeyDown={onKeyDown}>
      <header className="chat-drawer-head">
        <div>
          <h3 id="chat-drawer-title">本文对话</h3>
          <p>每一篇论文，都有自己的思考记录</p>
        </div>
        <button type="button" className="chat-icon-button" aria-label="关闭" title="关闭" onClick={onClose}>
          <Icon name="x" size={16} />
        </button>
      </header>
      <button type="button" className="vm-button vm-button-primary chat-drawer-new" onClick={onNew}>
        <Icon name="plus" size={14} />
        <span>开始新的对话</span>
      </button>
      {error !== '' && (
        <p className="error" role="alert">
          {error}
        </p>
      )}
      {conversations.length === 0 ? (
        <p className="chat-drawer-empty">第一条提问后，对话会保存在这里。</p>
      ) : (
        <ul className="chat-drawer-list">
          {conversations.map((conversation) => (
            <li key={conversation.id} className={conversation.id === openId ? 'is-open' : undefined}>
              <button
                type="button"
                className="chat-drawer-item"
                aria-current={conversation.id === openId ? 'true' : undefined}
                onClick={() => (conversation.id === openId ? onClose() : onOpen(conversation))}
              >
                <span className="chat-drawer-title" data-no-localize={conversation.title.trim() === '' ? undefined : ''}>
                  {titleOf(conversation)}
                </span>
                <small>{shortStamp(conversation.updated_at)}</small>
              </button>
              <button
                type="button"
                className="chat-icon-button"
                aria-label={`删除对话：${titleOf(conversation)}`}
                title="删除对话"
                disabled={busy}
                onClick={() => void askDelete(conversation)}
              >
                <Icon name="trash" size={14} />
              </button>
            </li>
          ))}
        </ul>
      )}
      {confirming !== null && (
        <ConfirmDialog
          title="删除这条对话？"
          description="这条对话中的提问和回答将被删除，无法恢复。论文原文不受影响。"
          detail={confirmError === '' ? undefined : confirmError}
          detailIsError
          cancelLabel="保留"
          confirmLabel="删除对话"
          busyLabel="删除中…"
          busy={busy}
          danger
          onCancel={() => setConfirming(null)}
          onConfirm={() => void confirmDelete()}
        />
      )}
    </div>
  );
}
