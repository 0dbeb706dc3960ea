// Keeps a text the Markdown renderer cannot handle (such as thousands of nested list levels that run
// past the stack) from taking the panel down: the text is shown as plain text instead. React offers
// this only to class components.
import { Component, type ReactNode } from 'react';

interface Props {
  text: string;
  children: ReactNode;
}

export class RenderBoundary extends Component<Props, { failedText: string | null }> {
  override state = { failedText: null as string | null };

  static getDerivedStateFromError(): { failedText: string | null } {
    return { failedText: '' };
  }

  override componentDidCatch(): void {
    this.setState({ failedText: this.props.text });
  }

  override render(): ReactNode {
    const { failedText } = this.state;
    // A new text gets another chance to render.
    if (failedText !== null && (failedText === '' || failedText === this.props.text)) {
      return <pre className="summary-content-plain">{this.props.text}</pre>;
    }
    return this.props.children;
  }
}
