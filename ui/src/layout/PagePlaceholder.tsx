// Stands where a page's own content goes until that page is built.
export function PagePlaceholder({ name }: { name: string }) {
  return (
    <section className="page-placeholder" aria-label={name}>
      <h1>{name}</h1>
    </section>
  );
}
