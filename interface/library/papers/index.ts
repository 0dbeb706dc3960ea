// The paper list of the workspace's middle column and the quick preview pane beside it.
export { PaperListView } from './PaperListView';
export { PaperPreview, type PaperPreviewProps } from './PaperPreview';
