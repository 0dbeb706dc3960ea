// The "问答" tab of the study panel: questions about the open paper, answered with evidence that leads
// back into the PDF. State lives in the session, send and poll hooks; this component wires them to
// the workspace's hand-offs (the reader's passage in, citation targets out) and lays out the views.
import { useEffect, useRef, useState } from 'react';
import { useLanguage } from '../../foundation/language';
import { useAuth } from '../../foundation/session';
import { GridSpinner, Icon } from '../../foundation/widgets';
import { useWorkspace } from '../../library/workspace/context';
import { randomId } from '../../reader/readerHelpers';
import { ChatComposer } from './ChatComposer';
import { ChatFeed } from './ChatFeed';
import { ChatHistoryDrawer } from './ChatHistoryDrawer';
import { ChatMessageItem } from './ChatMessageItem';
import { authorOf, maxSuggestions, pendingAnswer, questionBefore, questionFits } from './chatRules';
import type { ChatCitation, QuestionSelection } from './chatTypes';
import { ChatSuggestions, ChatWelcome } from './ChatWelcome';
import { allowanceNote, useAllowanceWatch } from './readiness';
import { useChatSend } from './useChatSend';
import { sessionTexts, useChatSession } from './useChatSession';
import { usePendingPoll } from './usePendingPoll';
import './chat.css';

export function PaperChatPanel({ paperId }: { paperId: number }) {
  const workspace = useWorkspace();
  const { chatSelection, setChatSelection, setCitationTarget, usage, refreshUsage, studyTab } = workspace;
  const active = studyTab === 'chat';
  const { user } = useAuth();
  const { language } = useLanguage();
  const session = useChatSession(paperId, active, refreshUsage);
  const { config, conversation, messages, sending, stopping } = session;
  const { send, stop } = useChatSend(session.core, language, messages);
  const pending = pendingAnswer(messages);
  usePendingPoll(session.core, active, conversation?.id ?? null, pending !== undefined, sending);

  const [question, setQuestion] = useState('');
  const [passage, setPassage] = useState<QuestionSelection | null>(null);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [condensed, setCondensed] = useState(false);
  const [jumpKey, setJumpKey] = useState(0);
  const field = useRef<HTMLTextAreaElement>(null);
  const seenSelection = useRef<string | null>(null);

  const note = allowanceNote(usage);
  useAllowanceWatch(active && note === 'settling', refreshUsage);
  const chatOpen = config !== null && config.enabled && config.available;
  const disabled = !chatOpen || session.phase !== 'ready' || session.opening || session.openFailed || note !== null;
  const running = sending || pending !== undefined;
  const limit = config?.max_question_chars ?? 2000;

  // The reader's "问这段": a passage not seen before is attached and the question field takes focus.
  useEffect(() => {
    if (!active || !chatSelection || chatSelection.paperId !== paperId || chatSelection.id === seenSelection.current) return;
    seenSelection.current = chatSelection.id;
    setPassage({ text: chatSelection.text, page: chatSelection.page, pages: chatSelection.pages });
    session.setError('');
    window.requestAnimationFrame(() => field.current?.focus());
    // Only a new hand-off matters; the session's setters are stable.
  }, [active, chatSelection, paperId, session.setError]);

  const clearComposer = () => {
    setQuestion('');
    setPassage(null);
    setChatSelection(null);
  };

  const ask = (text: string, selection: QuestionSelection | null) => {
    const trimmed = text.trim();
    if (disabled || running || !questionFits(trimmed, limit)) return;
    setJumpKey((key) => key + 1);
    void send({ text: trimmed, selection }, clearComposer);
  };

  const fillQuestion = (text: string) => {
    setQuestion(text);
    window.requestAnimationFrame(() => field.current?.focus());
  };

  const showCitation = (citation: ChatCitation) => {
    if (!Number.isSafeInteger(citation.page) || citation.page < 1) return;
    setCitationTarget({ id: randomId(), paperId, page: citation.page, quote: citation.quote });
  };
  const showPassage = (selection: QuestionSelection) => {
    const page = selection.page >= 1 ? selection.page : (selection.pages[0] ?? 0);
    if (page >= 1) setCitationTarget({ id: randomId(), paperId, page, quote: selection.text });
  };

  const openDrawer = () => {
    session.reloadList();
    setDrawerOpen(true);
  };
  const startNew = () => {
    session.startNew();
    clearComposer();
    setDrawerOpen(false);
  };

  const last = messages[messages.length - 1];
  const suggestions =
    last?.role === 'assistant' && last.status === 'complete' && !running ? last.suggestions.slice(0, maxSuggestions) : [];
  const contentKey = `${conversation?.id ?? ''}:${messages.length}:${last?.status ?? ''}:${last?.content.length ?? 0}:${session.status}`;

  return (
    <div className={`chat-panel${condensed ? ' is-condensed' : ''}`}>
      <header className="chat-head">
        <button type="button" className="vm-button ai-action" onClick={openDrawer}>
          <Icon name="clock" size={14} />
          <span>本文对话记录</span>
        </button>
        <button type="button" className="vm-button ai-action" onClick={startNew} disabled={session.phase !== 'ready'}>
          <Icon name="plus" size={14} />
          <span>新建对话</span>
        </button>
      </header>
      {session.phase === 'failed' ? (
        <div className="chat-load-failed" role="alert">
          <strong>暂时无法打开问答</strong>
          <p>{session.loadError}</p>
          <button type="button" className="vm-button vm-button-primary" onClick={() => void session.load()}>
            重新连接
          </button>
        </div>
      ) : session.phase !== 'ready' || session.opening ? (
        <div className="chat-loading" role="status">
          <GridSpinner size={18} />
          <span>{sessionTexts.opening}</span>
        </div>
      ) : (
        <ChatFeed contentKey={contentKey} jumpKey={jumpKey} onCondensed={setCondensed}>
          {messages.length === 0 ? (
            <ChatWelcome config={config} onStarter={fillQuestion} />
          ) : (
            messages.map((message, index) => (
              <ChatMessageItem
                key={message.id || `${message.role}-${index}`}
                message={message}
                author={authorOf(message, user)}
                statusLine={session.status}
                language={language}
                canRetry={!running && !disabled && questionBefore(messages, index) !== undefined}
                onCitation={showCitation}
                onPassage={showPassage}
                onRetry={() => {
                  const asked = questionBefore(messages, index);
                  if (asked !== undefined) ask(asked.content, asked.selection);
                }}
              />
            ))
          )}
          <ChatSuggestions suggestions={suggestions} onPick={fillQuestion} />
        </ChatFeed>
      )}
      {note !== null && (
        <p className="ai-note chat-allowance" role="note">
          {note === 'none' ? '当前没有可用的 AI 额度。可补充点数，或等待会员额度恢复。' : '会员额度正在核对，请稍后再试。'}
        </p>
      )}
      {session.error !== '' && (
        <div className="chat-error" role="alert">
          <span>{session.error}</span>
          {conversation !== null && !sending && (
            <button type="button" className="vm-button ai-action" onClick={() => void session.refresh()}>
              刷新对话
            </button>
          )}
          <button type="button" className="chat-icon-button" aria-label="关闭提示" title="关闭提示" onClick={() => session.setError('')}>
            <Icon name="x" size={14} />
          </button>
        </div>
      )}
      <ChatComposer
        question={question}
        onQuestion={setQuestion}
        passage={passage}
        onRemovePassage={() => {
          setPassage(null);
          setChatSelection(null);
        }}
        limit={limit}
        disabled={disabled}
        running={running}
        stopping={stopping}
        onSend={() => ask(question, passage)}
        onStop={() => void stop()}
        fieldRef={field}
      />
      {drawerOpen && (
        <ChatHistoryDrawer
          conversations={session.conversations}
          openId={conversation?.id ?? null}
          onOpen={(target) => {
            setDrawerOpen(false);
            clearComposer();
            void session.open(target);
          }}
          onNew={startNew}
          onClose={() => setDrawerOpen(false)}
          deleteRefusal={session.deleteRefusal}
          remove={session.remove}
        />
      )}
    </div>
  );
}
