/** What stands in for a page while its code loads. */
export function PageLoading() {
  return <p className="page-loading muted">加载中…</p>;
}
